/*
 * Sets up what widget tests drive: node types registered by name, input events filled in field by
 * field, and a skin source turned into a laid-out tree. WidgetFixture::SetUp registers the types
 * before a test body can call load_screen.
 */
#include "tests/skin/WidgetsTesting.h"

#include "tests/support/GoldenImage.h"

#include "render/Png.h"
#include "skin/BasicNodeTypes.h"
#include "skin/Layout.h"
#include "skin/ListNodeTypes.h"
#include "skin/NodeRegistry.h"
#include "skin/TextWidget.h"
#include "skin/TransitionAnimation.h"

#include <cstdlib>
#include <filesystem>

void register_widget_types(bool lists)
{
    if (!is_node_type_registered(u"node"))
        register_node_type(u"node", &make_node<Node>);
    if (!is_node_type_registered(u"text"))
        register_node_type(u"text", &make_node<TextWidget>);
    // One name stands for its whole group, "color" here and "vlist" below, so a later call from
    // another fixture in the same process registers no group twice.
    if (!is_node_type_registered(u"color"))
        register_basic_node_types();
    if (lists && !is_node_type_registered(u"vlist"))
        register_list_node_types();
    set_visibility_animation_factory(&create_transition_animation);
}

ButtonEvent pen_event(int x, int y, bool pressed, bool cancelled)
{
    ButtonEvent event;
    event.x = x;
    event.y = y;
    event.pressed = pressed;
    event.cancelled = cancelled;
    return event;
}

MoveEvent move_event(int x, int y)
{
    MoveEvent event;
    event.x = x;
    event.y = y;
    return event;
}

KeyEvent key_event(int code, bool pressed)
{
    KeyEvent event;
    event.key = code;
    event.pressed = pressed;
    return event;
}


Node& WidgetFixture::load_screen(const std::string& source, Size size)
{
    std::string skin = compile(source);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(m_properties.load_skin(from_utf8(skin), display()));
    EXPECT_TRUE(m_root.load_from_skin(m_properties, u"Screen"));
    set_x_width(m_root, 0, size.width);
    set_y_height(m_root, 0, size.height);
    return m_root;
}
