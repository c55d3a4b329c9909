#pragma once
// What a button tells the screen that owns it. The listener is not owned by the button; a
// listener that goes away before its buttons clears itself from them (set_listener(nullptr)).

#include "render/Geometry.h"

class ButtonWidget;

class ButtonListener {
public:
    virtual ~ButtonListener() = default;

    // The button was activated: released inside after a press, or its key was released. The
    // result is what the button's event handling reports.
    virtual bool clicked(ButtonWidget& button, Point point) = 0;

    // The pressed state (pen or key) changed; cancelled when the press was given up.
    virtual void press_changed(ButtonWidget& button, Point point, bool cancelled) = 0;

    // The pen moved while pressed; `delta` is the movement since the last pen point. The
    // listener may leave part of it in `remainder` (initially (0, 0)); the button then takes
    // point - remainder as its last pen point, so the unused part comes back with the next move.
    virtual void dragged(ButtonWidget& button, Point point, Point delta, Point& remainder) = 0;
};
