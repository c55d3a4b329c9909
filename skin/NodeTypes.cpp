#include "skin/NodeTypes.h"

#include "skin/Node.h"
#include "skin/NodeRegistry.h"
#include "skin/TextWidget.h"

namespace {

struct StandardType {
    const char16_t* name;
    NodeFactory factory;
};

// The types in registration order.
const StandardType standard_types[] = {
    { u"node", &make_node<Node> },
    { u"text", &make_node<TextWidget> },
};

}

void register_standard_node_types()
{
    for (const auto& type : standard_types)
        register_node_type(type.name, type.factory);
}

void unregister_standard_node_types()
{
    for (auto type = std::rbegin(standard_types); type != std::rend(standard_types); ++type)
        unregister_node_type(type->name);
}
