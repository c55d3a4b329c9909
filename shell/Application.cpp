/*
 * Runs the skin's user interface over one window. Screens stand in a stack whose last entry is the
 * top one, and input goes to that one alone. Pushing and popping decide what is visible, keep a
 * picture of the last full screen for overlays and transitions, and set a redraw flag. Drawing
 * then reads that state: a running transition is shown instead of the screens, an overlay stands
 * over the dimmed picture, and the dim level moves one step a frame, asking for further frames
 * until it rests.
 */
#include "shell/Application.h"

#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "render/CopyBlender.h"
#include "render/DimFiller.h"
#include "runtime/Log.h"
#include "shell/GameBase.h"
#include "shell/SdlSession.h"
#include "shell/WhileWindowOpens.h"
#include "skin/BasicNodeTypes.h"
#include "skin/Layout.h"
#include "skin/ListNodeTypes.h"
#include "skin/Node.h"
#include "skin/NodeTypes.h"
#include "skin/TextWidget.h"
#include "skin/VisibilityAnimation.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace tavlo {

// ---- construction -----------------------------------------------------------------------------

Application::Application(const String& name, std::function<void()> while_window_opens)
    : m_name(name)
    , m_accessibility(name, AccessibilityBridge::Hooks { [this] { publish_accessible_tree(); }, [this](uint64_t key) { press_accessible(key); } })
{
    // The node types must be known before the loading thread starts, because the work it runs may
    // already read a skin.
    register_standard_node_types();
    register_basic_node_types();
    register_list_node_types();
    // It changes the environment, so it comes before the thread below (GameBase starts SDL's
    // video, which would do it too).
    if (!video_running())
        use_key_composition_cache();
    // The first font starts the font engine, which reads the whole font configuration: that
    // and the program's own loading go on while the window opens.
    WhileWindowOpens loading([this, work = std::move(while_window_opens)] {
        m_default_font = make_font(FontDescriptor(u"Tahoma", 10, 1));
        // The function is empty by default, and calling an empty std::function throws.
        if (work)
            work();
    });
    // The window receives *this while the constructor is still running and m_default_font may not
    // be set yet, so nothing called from there may count on the font.
    m_window = std::make_unique<GameBase>(name, *this, &loading);
    // The wait has to come before the font is shared below: until it returns, the loading thread
    // may still be assigning m_default_font.
    loading.finish();
    // Text nodes whose skin names no font draw in the application's font.
    TextWidget::set_default_font(m_default_font);
    // Edit nodes open the window's edit box over themselves.
    TextEntry::install(&m_text_entry);
    get_log() << "Application::Application() this=" << widen(std::to_string(reinterpret_cast<uintptr_t>(this)).c_str())
              << "\n";
}

// The order matters. The text entry lets go of its edit while it is still installed and the window
// still exists, the text widgets give up the default font before the member is emptied, and the
// node types go last, in the reverse of the order they were registered. The stack holds plain
// pointers, so clearing it deletes no screen.
Application::~Application()
{
    get_log() << "Application::~Application()\n";
    if (TextEntry::current().focused_edit())
        TextEntry::current().focus(nullptr);
    TextEntry::install(nullptr);
    m_overlay.clear();
    TextWidget::set_default_font(Font());
    m_default_font = Font();
    m_window.reset();
    m_transition.reset();
    m_snapshot.recreate(Size {});
    m_stack.clear();
    unregister_list_node_types();
    unregister_basic_node_types();
    unregister_standard_node_types();
}

// ---- the screen stack -------------------------------------------------------------------------

void Application::size_to_screen(Node& screen) const
{
    // The size is read anew at each call, and ticking, drawing and pushing all call this first, so
    // a changed display size reaches the top screen without a separate notice.
    DisplayInfo r = screen_rect();
    set_x_width(screen, 0, r.usable_width);
    set_y_height(screen, 0, r.usable_height);
}

// Replaces whatever m_snapshot held with a picture of `screen` at the usable screen size. A
// visible screen goes through draw_node; a hidden one is drawn by calling its draw directly over
// the background colour.
void Application::take_snapshot(Node& screen)
{
    DisplayInfo r = screen_rect();
    m_snapshot.recreate(Size { r.usable_width, r.usable_height });
    size_to_screen(screen);
    if (screen.visible()) {
        Node::draw_node(screen, m_snapshot, Point {});
        return;
    }
    // A screen beneath an overlay is hidden: it is drawn as it would show, and what it has
    // to draw is then in the snapshot.
    const Rect clip = m_snapshot.clip();
    m_snapshot.fill_color(Point { clip.left, clip.top }, Size { clip.right, clip.bottom }, m_background);
    screen.draw(m_snapshot, Point {});
    // The changes are in the picture now. Left dirty, the screen would make refresh_backdrop take
    // the snapshot again at the next frame.
    screen.clear_dirty();
}

Node* Application::backdrop_screen() const
{
    // With a full screen on top nothing beneath shows through, so there is no backdrop even when
    // overlays lie deeper in the stack.
    if (m_stack.empty() || !m_stack.back().overlay)
        return nullptr;
    // Searches from the top down: with a full screen A and then overlays B and C, it passes C and
    // B and gives A. A stack of overlays alone gives none.
    for (auto entry = m_stack.rbegin(); entry != m_stack.rend(); ++entry) {
        if (!entry->overlay)
            return entry->screen;
    }
    return nullptr;
}

void Application::refresh_backdrop()
{
    Node* backdrop = backdrop_screen();
    if (!backdrop || !(backdrop->dirty() || backdrop->layout_pending()))
        return;
    // Only a snapshot in use: a released one stays released.
    if (m_snapshot.size().width == 0 || m_snapshot.size().height == 0)
        return;
    take_snapshot(*backdrop);
}

void Application::release_snapshot()
{
    // An empty size is the mark of a released snapshot, which refresh_backdrop and render test
    // for.
    m_snapshot.recreate(Size {});
}

// Starts from what m_snapshot holds at this moment, so callers fill the snapshot and set
// m_transition first. The direction is +1 for a push and -1 for a pop.
void Application::start_transition(int direction, RenderSurface& new_picture)
{
    // The transition takes its pictures over; the snapshot itself stays for later frames.
    RenderSurface old_picture(m_snapshot.size());
    m_snapshot.blit(old_picture, Point {}, CopyBlender());
    m_transition->start(&old_picture, direction, new_picture);
}

// The first screen simply shows, an overlay needs a picture of what it covers, and a full screen
// may play a transition from the old picture to its own. The new entry joins the stack only at the
// end, so m_stack.back() is the old top until then. The stack keeps just the pointer, so the
// screen must outlive its entry.
void Application::push_screen(Node* screen, ScreenLayer layer, ScreenChange change)
{
    const bool overlay = layer == ScreenLayer::Overlay;
    m_redraw = true;
    // The bridge connects in the background once there is something to show.
    m_accessibility.start();
    size_to_screen(*screen);
    if (m_stack.empty()) {
        screen->set_visible(true);
    } else if (overlay) {
        m_transition.reset();
        ScreenEntry& top = m_stack.back();
        // Above another overlay the snapshot already shows the full screen beneath both, so it is
        // kept.
        bool snapshot = !top.overlay;
        if (snapshot)
            take_snapshot(*top.screen);
        top.screen->set_visible(false);
        // Hiding it changed nothing of what the snapshot shows.
        if (snapshot)
            top.screen->clear_dirty();
        screen->set_visible_animated(true);
    } else {
        m_transition.reset();
        // Playing a copy leaves the screen's own animation as it was for the next change. A screen
        // without one changes at once, even when Animated is asked for.
        if (change == ScreenChange::Animated && screen->visibility_animation())
            m_transition = screen->visibility_animation()->copy();
        ScreenEntry& top = m_stack.back();
        if (top.overlay) {
            if (!m_transition) {
                // The new screen covers everything and no transition starts from the old picture,
                // so its pixels can go.
                release_snapshot();
            } else {
                // Rebuilds what was on the display: the backdrop darkened to the present dim level
                // with the overlay on top. The transition then starts from that combined picture.
                m_snapshot.fill(Point { m_snapshot.clip().left, m_snapshot.clip().top }, Size { m_snapshot.clip().right, m_snapshot.clip().bottom }, *dim_filler(m_dim_level));
                Node::draw_node(*top.screen, m_snapshot, Point {});
            }
            top.screen->set_visible(false);
            screen->set_visible(true);
            // The dimming belonged to the overlay. Without this reset, render would show the new
            // screen dark and brighten it by 16 a frame.
            m_dim_level = 256;
        } else {
            // The old picture is needed only as the start of a transition, and it is taken while
            // the screen is still visible.
            if (m_transition)
                take_snapshot(*top.screen);
            top.screen->set_visible(false);
            screen->set_visible(true);
        }
        if (m_transition) {
            size_to_screen(*screen);
            start_transition(+1, screen->cached_picture());
        }
    }
    m_stack.push_back(ScreenEntry { screen, overlay });
    // Told last, when the stack already has the new screen on top.
    if (m_listener)
        m_listener->on_screen_pushed(screen);
}

// A screen may be taken from anywhere in the stack, but only removing the top one reveals another
// screen and can play a transition.
bool Application::pop_screen(Node* screen, ScreenChange change)
{
    auto found = std::find_if(m_stack.begin(), m_stack.end(), [&](const ScreenEntry& entry) { return entry.screen == screen; });
    if (found == m_stack.end())
        return false;
    m_redraw = true;
    // The listener hears of it while the screen is still on the stack. `found` is used again after
    // the call, so the listener must not push or pop from this notice.
    if (m_listener)
        m_listener->on_screen_popped(screen, true);
    if (found + 1 != m_stack.end()) {
        screen->set_visible(false);
        m_stack.erase(found);
        return true;
    }
    bool was_overlay = m_stack.back().overlay;
    m_stack.pop_back();
    if (m_stack.empty())
        return true;
    m_transition.reset();
    ScreenEntry& top = m_stack.back();
    if (was_overlay) {
        screen->set_visible(false);
        // The overlay beneath stands on the same backdrop, so the snapshot stays in use.
        if (top.overlay) {
            top.screen->set_visible_animated(true);
        } else {
            // The full screen draws itself again. The dim level is left alone, so render brightens
            // the screen from where the overlay had it.
            release_snapshot();
            top.screen->set_visible(true);
        }
    } else {
        if (change == ScreenChange::Animated && screen->visibility_animation())
            m_transition = screen->visibility_animation()->copy();
        if (top.overlay) {
            // The overlay's background is the nearest full screen beneath it.
            for (auto entry = m_stack.rbegin(); entry != m_stack.rend(); ++entry) {
                if (!entry->overlay) {
                    // Taken even without a transition, because render draws the overlay over this
                    // picture.
                    take_snapshot(*entry->screen);
                    break;
                }
            }
            top.screen->set_visible_animated(true);
        } else {
            top.screen->set_visible(true);
            if (m_transition)
                take_snapshot(*top.screen);
        }
        // The pictures keep the places they have in a push, the snapshot first and the popped
        // screen's second; only the direction is turned round. The popped screen is hidden after
        // its cached picture has been handed over.
        if (m_transition)
            start_transition(-1, screen->cached_picture());
        screen->set_visible(false);
    }
    size_to_screen(*top.screen);
    return true;
}

// ---- time and drawing -------------------------------------------------------------------------

void Application::tick(double seconds)
{
    if (m_transition) {
        m_transition->advance(seconds);
        if (!m_transition->running())
            m_transition.reset();
        // Set also on the tick that ends the transition, so that the screen itself gets drawn in
        // its place. That tick then goes on to the top screen with the same seconds.
        m_redraw = true;
        // Screens stand still while a transition plays.
        if (m_transition)
            return;
    }
    if (m_stack.empty())
        return;
    Node& top = *m_stack.back().screen;
    size_to_screen(top);
    top.tick(seconds);
}

// m_animating holds what the last render found. After the last changed frame it is still true and
// lets one more frame through; that frame finds no change and turns it false.
bool Application::needs_redraw(RedrawCheck check) const
{
    if (!m_stack.empty()) {
        const Node& top = *m_stack.back().screen;
        if (top.dirty() || top.layout_pending())
            return true;
        // A change beneath the overlay shows through it.
        if (const Node* backdrop = backdrop_screen(); backdrop && (backdrop->dirty() || backdrop->layout_pending()))
            return true;
    }
    if (m_redraw)
        return true;
    return check == RedrawCheck::ChangedOrAnimating && m_animating;
}

double Application::idle_tick_period() const
{
    if (m_transition)
        return 0.0;
    if (m_stack.empty())
        return std::numeric_limits<double>::infinity();
    return m_stack.back().screen->idle_tick_period();
}

void Application::render(RenderSurface& target)
{
    // Comes before the flag is cleared, because needs_redraw reads it. The clearing in turn comes
    // before the dimming below, which may set the flag again for the next frame.
    m_animating = needs_redraw(RedrawCheck::Changed);
    m_redraw = false;
    const Rect clip = target.clip();
    if (m_transition) {
        target.fill_color(Point { clip.left, clip.top }, Size { clip.right, clip.bottom }, m_background);
        m_transition->draw(target, Point {});
    } else if (m_stack.empty()) {
        target.fill_color(Point { clip.left, clip.top }, Size { clip.right, clip.bottom }, m_background);
    } else {
        ScreenEntry& top = m_stack.back();
        size_to_screen(*top.screen);
        if (top.overlay) {
            refresh_backdrop();
            // A released snapshot has a store of no pixels.
            if (!m_snapshot.view() || m_snapshot.size().width == 0 || m_snapshot.size().height == 0)
                target.fill_color(Point { clip.left, clip.top }, Size { clip.right, clip.bottom }, m_background);
            else
                m_snapshot.blit(target, Point {}, CopyBlender());
            // Filled before the overlay is drawn, so only the backdrop gets darker. The level
            // falls by 16 a frame, 256, 240 and so on to 128: nine frames, of which the last asks
            // for no further one.
            target.fill(Point { clip.left, clip.top }, Size { clip.right, clip.bottom }, *dim_filler(m_dim_level));
            if (m_dim_level != 128)
                m_redraw = true;
            m_dim_level = std::max(m_dim_level - 16, 128);
        }
        Node::draw_node(*top.screen, target, Point {});
        m_focus.draw(target, *top.screen, screen_area());
    }
    // Without an overlay on top the level climbs back, from 128 to 256 in eight steps, and the
    // fill covers the whole picture, a playing transition included. While a transition leads back
    // to an overlay, neither branch runs and the level stands still.
    if (m_stack.empty() || !m_stack.back().overlay) {
        target.fill(Point { clip.left, clip.top }, Size { clip.right, clip.bottom }, *dim_filler(m_dim_level));
        if (m_dim_level != 256)
            m_redraw = true;
        m_dim_level = std::min(m_dim_level + 16, 256);
    }
    get_log();
    // Comes after all other drawing, so the figures lie over the finished frame.
    if (log_enabled())
        m_overlay.draw(target, m_default_font, platform::tick_count(), m_animating);
    publish_accessible_tree();
}

// ---- input ------------------------------------------------------------------------------------

void Application::on_pointer_move(const MoveEvent& event)
{
    if (Node* top = top_screen())
        top->on_pointer_move(event);
}

void Application::on_pointer_button(const ButtonEvent& event)
{
    if (Node* top = top_screen())
        top->on_pointer_button(event);
}

void Application::on_key(const KeyEvent& event)
{
    Node* top = top_screen();
    if (!top)
        return;
    // While a transition plays, keys go straight to the screen. Otherwise the focus is asked
    // first, and the screen gets only the keys it does not take.
    if (!m_transition && m_focus.on_key(*top, screen_area(), event, [this](Point point) { click_at(point); }))
        return;
    top->on_key(event);
}

void Application::click_at(Point point)
{
    // Press and release each look up the top screen anew: if the press changes the stack, the
    // release goes to the screen then on top.
    int time = static_cast<int>(platform::tick_count());
    on_pointer_button(ButtonEvent { point.x, point.y, time, true, false });
    on_pointer_button(ButtonEvent { point.x, point.y, time, false, false });
}

void Application::on_char(const String& text)
{
    if (Node* top = top_screen())
        top->on_char(text);
}

bool Application::on_wheel(int notches)
{
    Node* top = top_screen();
    // Zero notches are not passed on and count as not taken.
    return top && notches != 0 && top->on_wheel(notches);
}

void Application::set_edit(Node* node, EditBoxUse use)
{
    m_window->set_edit(node, use);
}

// ---- accessibility ----------------------------------------------------------------------------

Rect Application::screen_area() const
{
    DisplayInfo r = screen_rect();
    return Rect { 0, 0, r.usable_width, r.usable_height };
}

AccessibleTree Application::read_top_screen_tree() const
{
    const Node* top = top_screen();
    if (!top)
        return {};
    // The stack cannot be empty here, since top_screen gave a screen.
    bool overlay = m_stack.back().overlay;
    // The screen at the bottom of the stack is the program's own window; the others are named
    // by their titles.
    String name = screen_title(*top, m_stack.size() == 1 ? m_name : String());
    AccessibleTree tree = read_accessible_tree(*top, overlay ? AccessibleRole::Dialog : AccessibleRole::Panel, name,
        screen_area(), m_focus.focused(*top));
    tree.window_active = !m_window->inactive();
    return tree;
}

void Application::publish_accessible_tree()
{
    // Spares building the tree after each frame while nobody listens.
    if (!m_accessibility.listening())
        return;
    AccessibleTree tree = read_top_screen_tree();
    if (tree.same_as(m_published_tree))
        return;
    // The announcement needs both trees, so it is made before the old one is replaced. The copy is
    // kept before the tree itself is moved away.
    tree.announcement = announcement_between(m_published_tree, tree);
    m_published_tree = tree;
    m_accessibility.hand_over(std::move(tree), m_window->window_origin());
}

void Application::press_accessible(uint64_t key)
{
    // The key names a node of the tree the screen reader saw; it is pressed only while that
    // node is still on the top screen.
    AccessibleTree tree = read_top_screen_tree();
    int found = tree.find(key);
    if (found < 0)
        return;
    const Rect& r = tree.records[found].bounds;
    // Bounds from 10,20 to 50,40 give a click at 30,30.
    click_at(Point { (r.left + r.right) / 2, (r.top + r.bottom) / 2 });
}

// ---- display control --------------------------------------------------------------------------

DisplayInfo Application::screen_rect() const
{
    return m_window->screen_rect();
}

void Application::use_display(int orientation)
{
    m_window->use_display(orientation);
}

void Application::use_window(bool show_taskbar)
{
    m_window->use_window(show_taskbar);
}

void Application::set_input_exclusive(bool exclusive)
{
    m_window->set_input_exclusive(exclusive);
}

void Application::quit()
{
    platform::post_quit_message(0);
}

}
