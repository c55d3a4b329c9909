#pragma once
// What the widget and list tests share: the node types registered by name with the transitions
// as visibility animations, a screen loaded from a skin source and laid out, scripted pen, move
// and key events, and the comparison with a golden image.

#include "render/PixelBuffer.h"
#include "skin/KeyCode.h"
#include "skin/Node.h"
#include "skin/Properties.h"
#include "tests/skin/SkinFixture.h"
#include "tests/support/GoldenImage.h"

#include <string>

// Registers "node", "text", the basic node types (and, with `lists`, the list node types) and
// makes the transitions the visibility animations. Types already registered stay as they are.
void register_widget_types(bool lists = false);

ButtonEvent pen_event(int x, int y, bool pressed, bool cancelled = false);
MoveEvent move_event(int x, int y);
KeyEvent key_event(int code, bool pressed);

class WidgetFixture : public SkinFixture {
protected:
    void SetUp() override { register_widget_types(); }

    // Compiles `source`, loads its node "Screen" into m_root and lays the root out at `size`.
    Node& load_screen(const std::string& source, Size size);

    Properties m_properties;
    Node m_root;
};
