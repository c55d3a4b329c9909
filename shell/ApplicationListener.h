#pragma once
// What the screens hear from the application: commands from a second start, closing,
// the screen stack, display changes, activation and keys. Installed by the screens; not owned.

#include "runtime/String.h"
#include "skin/KeyCode.h"

class Node;

namespace tavlo {

class ApplicationListener {
public:
    virtual ~ApplicationListener() = default;

    // A command line passed on by a second start of the program; an empty one arrives empty.
    virtual void on_command_line(const String& text) = 0;
    // The window was asked to close; true lets it be destroyed.
    virtual bool on_close() = 0;
    virtual void on_screen_pushed(Node* screen) = 0;
    virtual void on_screen_popped(Node* screen, bool removed) = 0;
    // The display description changed.
    virtual void on_resolution_changed() = 0;
    virtual void on_help() = 0;
    virtual void on_deactivate() = 0;
    virtual void on_activate() = 0;
    // A key before the top screen sees it; true consumes it.
    virtual bool on_key(const KeyEvent& event) = 0;
};

}
