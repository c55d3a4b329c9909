#pragma once
// The application object of the user interface: it registers the skin's node types, owns the
// window object (GameBase), keeps the stack of screens shown, passes time and input to the top
// screen and composes every frame: the top screen, a screen transition, or an overlay screen
// over a dimmed picture of what lies beneath it. (The fetcher's framework application, the
// window's base class, is framework::Application; this one is the skin engine's.)
//
// Sections of Application.cpp: construction, the screen stack, time and drawing, input,
// accessibility (the tree for screen readers, the keyboard focus), display control.

#include "render/Color.h"
#include "render/Font.h"
#include "render/RenderSurface.h"
#include "runtime/Singleton.h"
#include "runtime/String.h"
#include "shell/AccessibilityBridge.h"
#include "shell/AccessibleTree.h"
#include "shell/ApplicationListener.h"
#include "shell/FocusRing.h"
#include "shell/EditHost.h"
#include "shell/NativeTextEntry.h"
#include "shell/PerformanceOverlay.h"
#include "skin/DisplayInfo.h"
#include "skin/KeyCode.h"

#include <functional>
#include <memory>
#include <vector>

class GameBase;
class Node;
class VisibilityAnimation;

// How a pushed screen stands: over the whole screen, or over a dimmed picture of the last full
// screen beneath it.
enum class ScreenLayer { Full, Overlay };
// Whether a change of screens plays the new screen's transition.
enum class ScreenChange { Instant, Animated };
// Which frames needs_redraw asks about: only changed ones, or one more after the last change.
enum class RedrawCheck { Changed, ChangedOrAnimating };

namespace tavlo {

class Application : public Singleton<Application> {
public:
    struct ScreenEntry {
        Node* screen;
        bool overlay;
    };

    // Registers the node types and creates the window. `while_window_opens`, when given, is
    // work of the program's start that needs no window (reading its skin, say); it runs on a
    // thread of its own, beside the application's font, while the window opens, and is over
    // when the constructor returns (what it threw is thrown from here). It must touch nothing
    // of SDL's or of the message loop's.
    explicit Application(const String& name, std::function<void()> while_window_opens = {});
    ~Application();

    // Shows `screen` on top; an overlay is drawn over a dimmed snapshot of the last full screen,
    // which is drawn into the snapshot again whenever that screen changes beneath the overlay.
    void push_screen(Node* screen, ScreenLayer layer, ScreenChange change);
    // Removes `screen`; false when it is not on the stack.
    bool pop_screen(Node* screen, ScreenChange change);

    // Advances the transition, or else the top screen.
    void tick(double seconds);
    void render(RenderSurface& target);
    // Whether a frame must be drawn; with ChangedOrAnimating one more after the last change.
    bool needs_redraw(RedrawCheck check) const;
    // How long ticks may pause while nothing changes, in seconds (0 while a transition plays;
    // else what the top screen's tree says, infinity for none).
    double idle_tick_period() const;

    DisplayInfo screen_rect() const;
    void use_display(int orientation);
    void use_window(bool show_taskbar);
    void set_input_exclusive(bool exclusive);
    // Posts the quit message with exit code 0.
    void quit();

    // Input from the window, for the top screen; ignored with an empty stack.
    void on_pointer_move(const MoveEvent& event);
    void on_pointer_button(const ButtonEvent& event);
    void on_key(const KeyEvent& event);
    void on_char(const String& text);
    // The mouse wheel turned by `notches` (positive toward the next item); true when the top
    // screen took it.
    bool on_wheel(int notches);

    // Opens (node), refreshes (the same node) or closes (none) text entry over an edit node.
    void set_edit(Node* node, EditBoxUse use);

    ApplicationListener* listener() const { return m_listener; }
    void set_listener(ApplicationListener* listener) { m_listener = listener; }
    const String& name() const { return m_name; }
    GameBase& window() { return *m_window; }
    const std::vector<ScreenEntry>& screens() const { return m_stack; }
    Node* top_screen() const { return m_stack.empty() ? nullptr : m_stack.back().screen; }
    RenderSurface& snapshot() { return m_snapshot; }
    // The full screen whose snapshot lies under the top overlay; none without an overlay on top.
    Node* backdrop_screen() const;
    int dim_level() const { return m_dim_level; }
    VisibilityAnimation* transition() const { return m_transition.get(); }
    void set_redraw() { m_redraw = true; }
    Color background() const { return m_background; }
    void set_background(Color color) { m_background = color; }
    const Font& default_font() const { return m_default_font; }
    PerformanceOverlay& overlay() { return m_overlay; }
    AccessibilityBridge& accessibility() { return m_accessibility; }
    // The top screen's accessibility tree as a screen reader gets it (its name, role and
    // keyboard focus included).
    AccessibleTree read_top_screen_tree() const;
    // Hands the top screen's tree to the accessibility bridge when a screen reader listens and
    // the tree changed, with what changed announced (called after every drawn frame).
    void publish_accessible_tree();

private:
    void size_to_screen(Node& screen) const;
    void take_snapshot(Node& screen);
    // The snapshot follows a backdrop screen that changed (drawn or laid out anew).
    void refresh_backdrop();
    void release_snapshot();
    void start_transition(int direction, RenderSurface& new_picture);
    Rect screen_area() const;
    // A pen press and release in the middle of a node: how the keyboard focus and a screen
    // reader press buttons, through the same road as the pen.
    void click_at(Point point);
    void press_accessible(uint64_t key);

    Color m_background { 0, 0, 0, 255 };
    bool m_redraw { true };
    ApplicationListener* m_listener { nullptr };
    String m_name;
    std::vector<ScreenEntry> m_stack;
    RenderSurface m_snapshot;
    int m_dim_level { 256 };
    std::unique_ptr<VisibilityAnimation> m_transition;
    std::unique_ptr<GameBase> m_window;
    Font m_default_font;
    PerformanceOverlay m_overlay;
    bool m_animating { true };
    NativeTextEntry m_text_entry { *this };
    FocusRing m_focus;
    AccessibleTree m_published_tree;
    AccessibilityBridge m_accessibility;
};

}
