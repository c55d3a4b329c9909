#pragma once
// What the widget and list tests share: the node types registered by name with the transitions
// as visibility animations, a screen loaded from a skin source and laid out, scripted pen, move
// and key events, and the comparison with a golden image.

#include "render/PixelBuffer.h"
#include "skin/KeyCode.h"
#include "skin/Node.h"
#include "skin/Properties.h"
#include "tests/skin/SkinFixture.h"

#include <string>

// Registers "node", "text", the basic node types (and, with `lists`, the list node types) and
// makes the transitions the visibility animations. Types already registered stay as they are.
void register_widget_types(bool lists = false);

ButtonEvent pen_event(int x, int y, bool pressed, bool cancelled = false);
MoveEvent move_event(int x, int y);
KeyEvent key_event(int code, bool pressed);

// Compares `rendered` pixel for pixel with tests/golden/<folder>/<name>.png. With
// WEATHER_UPDATE_GOLDEN=1 it rewrites the golden file instead; on a mismatch it leaves
// <name>_err.png beside the golden one for a person to look at.
void check_golden(const std::string& folder, const std::string& name, const PixelBuffer& rendered);

class WidgetFixture : public SkinFixture {
protected:
    void SetUp() override { register_widget_types(); }

    // Compiles `source`, loads its node "Screen" into m_root and lays the root out at `size`.
    Node& load_screen(const std::string& source, Size size);

    Properties m_properties;
    Node m_root;
};
