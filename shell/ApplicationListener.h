#pragma once
// What the screens hear from the application: commands from a second start, closing,
// the screen stack, display changes, activation and keys. Installed by the screens; not owned.
// Input for the screens does not come this way: keys, characters, the pen and the wheel go from
// the application to the top screen's root; a key is only shown to the listener first.
// Every notice is ignored unless a listener answers it: closing is allowed, no key is consumed.

#include "runtime/String.h"
#include "skin/KeyCode.h"

class Node;

namespace tavlo {

class ApplicationListener {
public:
    virtual ~ApplicationListener() = default;

    // A command line passed on by a second start of the program; an empty one arrives empty.
    virtual void on_command_line(const String&) { }
    // The window was asked to close; true lets it be destroyed.
    virtual bool on_close() { return true; }
    virtual void on_screen_pushed(Node*) { }
    virtual void on_screen_popped(Node*, bool /* removed */) { }
    // The display description changed.
    virtual void on_resolution_changed() { }
    virtual void on_help() { }
    virtual void on_deactivate() { }
    virtual void on_activate() { }
    // A key before the top screen sees it; true consumes it.
    virtual bool on_key(const KeyEvent&) { return false; }
};

}
