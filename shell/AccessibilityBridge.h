#pragma once
// The window's accessibility tree on the AT-SPI bus, for screen readers. A thread of its own
// runs a GLib main context for atk-bridge and the session bus: it watches whether an assistive
// technology wants the desktop's accessibility (the IsEnabled and ScreenReaderEnabled
// properties of org.a11y.Status on the session bus) and only then starts atk-bridge, which
// joins the accessibility bus. Until then, and for the whole run without a session bus or
// without the accessibility bus service, the program reads no tree and the thread sleeps;
// nothing of this waits on the user-interface thread, and nothing is reported but a log line.
//
// While the bridge runs, the user-interface thread reads the top screen's tree after each
// drawn frame (AccessibleTree.h) and hands over the trees that differ from the last one; the
// bridge's thread answers the screen reader from them (AtkTree.h). A press that the screen
// reader asks for comes back to the user-interface thread as a message.
//
// WEATHER_ACCESSIBILITY=off leaves the thread unstarted (the benchmarks' program without it).

#include "platform/MessageLoop.h"
#include "render/Geometry.h"
#include "runtime/String.h"
#include "shell/AccessibleTree.h"

#include <atomic>
#include <functional>
#include <memory>

class AccessibilityBridge {
public:
    struct Hooks {
        // A screen reader started listening: read the tree now.
        std::function<void()> tree_wanted;
        // The screen reader pressed the node of this key.
        std::function<void(uint64_t)> press;
    };

    AccessibilityBridge(const String& application_name, Hooks hooks);
    ~AccessibilityBridge();
    AccessibilityBridge(const AccessibilityBridge&) = delete;
    AccessibilityBridge& operator=(const AccessibilityBridge&) = delete;

    // Starts the background thread, once (not at all with WEATHER_ACCESSIBILITY=off).
    void start();
    // Whether atk-bridge runs, so that trees are wanted.
    bool listening() const;
    // Hands a tree over to the bridge's thread (the newest one wins when several wait).
    void hand_over(AccessibleTree tree, Point window_origin);

    // Whether the environment leaves the bridge off.
    static bool switched_off();

    // The messages of the bridge's window on the user-interface thread.
    static constexpr uint32_t TREE_WANTED_MESSAGE = platform::WM_USER + 60;
    static constexpr uint32_t PRESS_MESSAGE = platform::WM_USER + 61;

    struct Shared;

private:
    static intptr_t window_procedure(platform::WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam);

    String m_application_name;
    Hooks m_hooks;
    platform::WindowHandle m_window { platform::NO_WINDOW };
    std::shared_ptr<Shared> m_shared;
    bool m_started { false };
};
