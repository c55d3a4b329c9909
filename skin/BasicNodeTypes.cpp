#include "skin/BasicNodeTypes.h"

#include "skin/ButtonWidget.h"
#include "skin/ClipWidget.h"
#include "skin/ColorWidget.h"
#include "skin/HTableWidget.h"
#include "skin/ImageWidget.h"
#include "skin/MultiNodeWidget.h"
#include "skin/NodeRegistry.h"
#include "skin/ProgressWidget.h"
#include "skin/TransitionAnimation.h"
#include "skin/VTableWidget.h"

#include <iterator>

namespace {

struct BasicType {
    const char16_t* name;
    NodeFactory factory;
};

// The engine's full order is node, text, color, image, edit, htable, vtable, button, vlist,
// multinode, progress, label_edit, clip, richtext; these are the ones of the basic set.
const BasicType basic_types[] = {
    { u"color", &make_node<ColorWidget> },
    { u"image", &make_node<ImageWidget> },
    { u"htable", &make_node<HTableWidget> },
    { u"vtable", &make_node<VTableWidget> },
    { u"button", &make_node<ButtonWidget> },
    { u"multinode", &make_node<MultiNodeWidget> },
    { u"progress", &make_node<ProgressWidget> },
    { u"clip", &make_node<ClipWidget> },
};

}

void register_basic_node_types()
{
    for (const auto& type : basic_types)
        register_node_type(type.name, type.factory);
    set_visibility_animation_factory(&create_transition_animation);
}

void unregister_basic_node_types()
{
    set_visibility_animation_factory(nullptr);
    for (auto type = std::rbegin(basic_types); type != std::rend(basic_types); ++type)
        unregister_node_type(type->name);
}
