#include "skin/ListNodeTypes.h"

#include "skin/EditWidget.h"
#include "skin/LabelEditWidget.h"
#include "skin/NodeRegistry.h"
#include "skin/RichTextWidget.h"
#include "skin/SkinVocabulary.h"
#include "skin/VListWidget.h"

#include <iterator>

namespace {

namespace node_type = skin_vocabulary::node_type;

struct ListType {
    StringView name;
    NodeFactory factory;
};

// In the order of the vocabulary's type table, which is the engine's registration order; the
// other engine types are in the other sets.
const ListType list_types[] = {
    { node_type::edit, &make_node<EditWidget> },
    { node_type::vlist, &make_node<VListWidget> },
    { node_type::label_edit, &make_node<LabelEditWidget> },
    { node_type::richtext, &make_node<RichTextWidget> },
};

}

void register_list_node_types()
{
    for (const auto& type : list_types)
        register_node_type(String(type.name), type.factory);
}

void unregister_list_node_types()
{
    for (auto type = std::rbegin(list_types); type != std::rend(list_types); ++type)
        unregister_node_type(String(type->name));
}
