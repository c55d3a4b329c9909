#pragma once
// What a switcher tells the screen that owns it. Not owned by the switcher; a listener that
// goes away first clears itself (set_listener(nullptr)).

#include "render/Geometry.h"

class MultiNodeWidget;

// What made a switcher show another child: a click, or the program and the movie.
enum class SelectionCause { Program, Click };

class MultiNodeListener {
public:
    virtual ~MultiNodeListener() = default;

    // The shown child button was clicked; the result decides what the click reports, and the
    // switcher does not move on by itself.
    virtual bool clicked(MultiNodeWidget& multinode, Point point) = 0;

    // Another child is shown, and what caused it.
    virtual void current_changed(MultiNodeWidget& multinode, SelectionCause cause) = 0;

    // A child button's pressed state changed.
    virtual void press_changed(MultiNodeWidget& multinode, Point point, bool cancelled) = 0;
};
