/*
 * Keeps a keyboard focus on one screen and turns key events into focus moves or clicks. Each Tab,
 * each Enter or Space with a focus, and each drawing reads the screen's accessible tree afresh, so
 * nothing about the layout is kept between calls. What lasts is the screen and node addresses, the
 * Shift state and the key whose release is still owed to the ring. A key event from a different
 * screen drops the focus first.
 */
#include "shell/FocusRing.h"

#include "render/Color.h"
#include "render/RenderSurface.h"
#include "shell/AccessibleTree.h"
#include "skin/Node.h"

namespace {

AccessibleTree read(const Node& screen, Rect area, const Node* focused)
{
    return read_accessible_tree(screen, AccessibleRole::Panel, {}, area, focused);
}

bool takes_focus(const AccessibleRecord& record)
{
    return (record.role == AccessibleRole::PushButton || record.role == AccessibleRole::ToggleButton)
        && (record.states & AccessibleFocusable);
}

}

const Node* FocusRing::focused(const Node& screen) const
{
    return &screen == m_screen ? m_focused : nullptr;
}

void FocusRing::clear()
{
    // The Shift state stays, since the key may still be down when the screen changes.
    m_screen = nullptr;
    m_focused = nullptr;
    m_pressed_key = KeyNone;
}

bool FocusRing::on_key(Node& screen, Rect area, const KeyEvent& event, const Click& click)
{
    if (event.key == KeyShift) {
        m_shift = event.pressed;
        return false;
    }
    if (&screen != m_screen)
        clear();
    if (!event.pressed) {
        // The KeyNone test keeps an event without a key from matching when no press is pending.
        bool mine = event.key == m_pressed_key && m_pressed_key != KeyNone;
        if (mine)
            m_pressed_key = KeyNone;
        return mine || event.key == KeyTab;
    }
    if (event.key == KeyTab) {
        AccessibleTree tree = read(screen, area, nullptr);
        std::vector<const AccessibleRecord*> stops;
        int current = -1;
        for (const AccessibleRecord& record : tree.records) {
            if (!takes_focus(record))
                continue;
            // Taken before the push, so the size is this record's own index; it stays -1 when the
            // focused node is no longer a stop.
            if (record.key == accessible_key(m_focused))
                current = static_cast<int>(stops.size());
            stops.push_back(&record);
        }
        if (stops.empty())
            return true;
        int count = static_cast<int>(stops.size());
        // Stepping back adds count - 1 to avoid a negative remainder: with 3 stops, Shift+Tab from
        // 0 gives (0 + 2) % 3 = 2.
        int next = current < 0 ? (m_shift ? count - 1 : 0) : (current + (m_shift ? count - 1 : 1)) % count;
        m_screen = &screen;
        // The key is the node's address, and the node is on the screen that was just read.
        m_focused = reinterpret_cast<const Node*>(static_cast<uintptr_t>(stops[next]->key));
        screen.invalidate();
        return true;
    }
    if (event.key != KeyEnter && event.key != KeySpace) {
        // Any other key (the arrows of a list, the soft keys) takes the keyboard away from the
        // buttons: the focus goes, and the key goes on to the screen.
        if (m_focused) {
            m_focused = nullptr;
            screen.invalidate();
        }
        return false;
    }
    if (m_focused) {
        AccessibleTree tree = read(screen, area, nullptr);
        int found = tree.find(accessible_key(m_focused));
        if (found < 0 || !takes_focus(tree.records[found])) {
            // The focused node went (a row scrolled away, the page changed).
            m_focused = nullptr;
            screen.invalidate();
            return false;
        }
        // A press that isn't the first is still taken, but clicks nothing, so holding the key
        // doesn't repeat the click.
        if (event.first) {
            const Rect& bounds = tree.records[found].bounds;
            m_pressed_key = event.key;
            click(Point { (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2 });
        }
        return true;
    }
    return false;
}

void FocusRing::draw(RenderSurface& target, const Node& screen, Rect area) const
{
    const Node* node = focused(screen);
    if (!node)
        return;
    AccessibleTree tree = read(screen, area, nullptr);
    int found = tree.find(accessible_key(node));
    if (found < 0)
        return;
    const Rect& r = tree.records[found].bounds;
    auto frame = [&](Rect box, int width, Color color) {
        int w = box.right - box.left;
        int h = box.bottom - box.top;
        // A box without room for a hole is skipped: at width 3, either side of 6 or less.
        if (w <= 2 * width || h <= 2 * width)
            return;
        target.fill_color(Point { box.left, box.top }, Size { w, width }, color);
        target.fill_color(Point { box.left, box.bottom - width }, Size { w, width }, color);
        target.fill_color(Point { box.left, box.top + width }, Size { width, h - 2 * width }, color);
        target.fill_color(Point { box.right - width, box.top + width }, Size { width, h - 2 * width }, color);
    };
    // The light ring lies just outside the node, with a dark edge around it.
    int light = RING_GAP + RING_WIDTH;
    // For a node whose left is 100, light is 4: the dark edge fills column 95, the ring 96 to 98,
    // and 99 stays as the gap.
    frame(Rect { r.left - light - 1, r.top - light - 1, r.right + light + 1, r.bottom + light + 1 }, 1, Color { 16, 24, 32, 255 });
    frame(Rect { r.left - light, r.top - light, r.right + light, r.bottom + light }, RING_WIDTH, Color { 255, 214, 0, 255 });
}
