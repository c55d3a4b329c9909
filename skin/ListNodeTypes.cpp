#include "skin/ListNodeTypes.h"

#include "skin/EditWidget.h"
#include "skin/LabelEditWidget.h"
#include "skin/NodeRegistry.h"
#include "skin/RichTextWidget.h"
#include "skin/VListWidget.h"

#include <iterator>

namespace {

struct ListType {
    const char16_t* name;
    NodeFactory factory;
};

// The engine's full order is node, text, color, image, edit, htable, vtable, button, vlist,
// multinode, progress, label_edit, clip, richtext; these are the ones of this set.
const ListType list_types[] = {
    { u"edit", &make_node<EditWidget> },
    { u"vlist", &make_node<VListWidget> },
    { u"label_edit", &make_node<LabelEditWidget> },
    { u"richtext", &make_node<RichTextWidget> },
};

}

void register_list_node_types()
{
    for (const auto& type : list_types)
        register_node_type(type.name, type.factory);
}

void unregister_list_node_types()
{
    for (auto type = std::rbegin(list_types); type != std::rend(list_types); ++type)
        unregister_node_type(type->name);
}
