#pragma once
// The keyboard focus of the top screen: Tab and Shift+Tab move it over the screen's buttons and
// switches (in reading order, round the end), Enter or Space presses the focused one as a click
// in its middle would, and a ring is drawn around it so that it can be seen. The focus is
// nobody's until the first Tab, and goes when the top screen changes or another key is pressed
// (an arrow of a list, a soft key); keys other than these three (and Enter and Space without a
// focus) go on to the screen as before.

#include "render/Geometry.h"
#include "skin/KeyCode.h"

#include <cstdint>
#include <functional>

class Node;
class RenderSurface;

class FocusRing {
public:
    // How a press reaches the screen: a pen press and release at a point of the window.
    using Click = std::function<void(Point)>;

    // True when the key was the focus ring's. `area` is the screen's part of the window.
    bool on_key(Node& screen, Rect area, const KeyEvent& event, const Click& click);
    // Draws the ring around the focused node, if it is still on screen.
    void draw(RenderSurface& target, const Node& screen, Rect area) const;
    // The focused node of `screen`, or none (also when the focus belonged to another screen).
    const Node* focused(const Node& screen) const;
    void clear();

    // The ring: a light ring of this width, this far outside the node, inside a dark edge of one
    // pixel (seen on light and dark skins alike).
    static constexpr int RING_WIDTH = 3;
    static constexpr int RING_GAP = 1;

private:
    const Node* m_screen { nullptr };
    const Node* m_focused { nullptr };
    bool m_shift { false };
    // The press of Enter or Space that the ring took, whose release it takes too.
    int m_pressed_key { KeyNone };
};
