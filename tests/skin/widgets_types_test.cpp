// The basic node types are reachable by their skin names, and so are the transitions.

#include "skin/BasicNodeTypes.h"
#include "skin/ButtonWidget.h"
#include "skin/ClipWidget.h"
#include "skin/ColorWidget.h"
#include "skin/HTableWidget.h"
#include "skin/ImageWidget.h"
#include "skin/MultiNodeWidget.h"
#include "skin/NodeExceptions.h"
#include "skin/NodeRegistry.h"
#include "skin/ProgressWidget.h"
#include "skin/TransitionAnimation.h"
#include "skin/VTableWidget.h"

#include <gtest/gtest.h>

namespace {

// True when the node made for the name is a T or derives from it. The temporary owner keeps the
// node alive until the cast has been compared.
template<typename T>
bool makes(StringView name)
{
    return dynamic_cast<T*>(create_node(name).get()) != nullptr;
}

}

TEST(BasicNodeTypes, EveryNameMakesItsClassAndNamesTheTransitions)
{
    // An earlier test in the same process may have left the types registered, so the test first
    // returns to the unregistered state. The name "color" stands for the whole set.
    if (is_node_type_registered(u"color"))
        unregister_basic_node_types();
    // Before registration the two lookups fail differently: a node name throws, while a transition
    // name gives null.
    EXPECT_THROW(create_node(u"button"), tavlo::NodeNotRegistered);
    EXPECT_EQ(create_visibility_animation(u"flip"), nullptr);

    register_basic_node_types();
    EXPECT_TRUE(makes<ColorWidget>(u"color"));
    EXPECT_TRUE(makes<ImageWidget>(u"image"));
    EXPECT_TRUE(makes<HTableWidget>(u"htable"));
    EXPECT_TRUE(makes<VTableWidget>(u"vtable"));
    EXPECT_TRUE(makes<ButtonWidget>(u"button"));
    EXPECT_TRUE(makes<MultiNodeWidget>(u"multinode"));
    EXPECT_TRUE(makes<ProgressWidget>(u"progress"));
    EXPECT_TRUE(makes<ClipWidget>(u"clip"));
    for (const char16_t* name : { u"scale", u"pop", u"right", u"bottom", u"left", u"top", u"flip" })
        EXPECT_NE(dynamic_cast<TransitionAnimation*>(create_visibility_animation(name).get()), nullptr) << to_utf8(name);
    // Registering twice is refused with an exception.
    EXPECT_THROW(register_basic_node_types(), tavlo::NodeAlreadyRegistered);
}
