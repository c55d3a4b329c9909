/*
 * Connects the type names of the skin vocabulary to factories that build the matching widget
 * classes. One constant table drives both directions: registration walks it forwards and then
 * installs the transition factory, while removal clears that factory first and walks the table
 * backwards.
 */
#include "skin/BasicNodeTypes.h"

#include "skin/ButtonWidget.h"
#include "skin/ClipWidget.h"
#include "skin/ColorWidget.h"
#include "skin/HTableWidget.h"
#include "skin/ImageWidget.h"
#include "skin/MultiNodeWidget.h"
#include "skin/NodeRegistry.h"
#include "skin/ProgressWidget.h"
#include "skin/SkinVocabulary.h"
#include "skin/TransitionAnimation.h"
#include "skin/VTableWidget.h"

#include <iterator>

namespace {

namespace node_type = skin_vocabulary::node_type;

struct BasicType {
    StringView name;
    NodeFactory factory;
};

// In the order of the vocabulary's type table, which is the engine's registration order; the
// other engine types are in the other sets.
const BasicType basic_types[] = {
    { node_type::color, &make_node<ColorWidget> },
    { node_type::image, &make_node<ImageWidget> },
    { node_type::htable, &make_node<HTableWidget> },
    { node_type::vtable, &make_node<VTableWidget> },
    { node_type::button, &make_node<ButtonWidget> },
    { node_type::multinode, &make_node<MultiNodeWidget> },
    { node_type::progress, &make_node<ProgressWidget> },
    { node_type::clip, &make_node<ClipWidget> },
};

}

void register_basic_node_types()
{
    // An exception for a taken name leaves this loop at once: the entries before it stay
    // registered and the animation factory stays as it was.
    for (const auto& type : basic_types)
        register_node_type(String(type.name), type.factory);
    set_visibility_animation_factory(&create_transition_animation);
}

void unregister_basic_node_types()
{
    set_visibility_animation_factory(nullptr);
    for (auto type = std::rbegin(basic_types); type != std::rend(basic_types); ++type)
        unregister_node_type(String(type->name));
}
