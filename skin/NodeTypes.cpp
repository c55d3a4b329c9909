/*
 * One table of names and factories drives both registration and removal, so a type added to it is
 * covered by both.
 */
#include "skin/NodeTypes.h"

#include "skin/Node.h"
#include "skin/NodeRegistry.h"
#include "skin/SkinVocabulary.h"
#include "skin/TextWidget.h"

namespace {

namespace node_type = skin_vocabulary::node_type;

struct StandardType {
    StringView name;
    NodeFactory factory;
};

// The types in registration order.
const StandardType standard_types[] = {
    { node_type::node, &make_node<Node> },
    { node_type::text, &make_node<TextWidget> },
};

}

void register_standard_node_types()
{
    // A duplicate name throws out of the loop, and the entries before it stay registered.
    for (const auto& type : standard_types)
        register_node_type(String(type.name), type.factory);
}

void unregister_standard_node_types()
{
    for (auto type = std::rbegin(standard_types); type != std::rend(standard_types); ++type)
        unregister_node_type(String(type->name));
}
