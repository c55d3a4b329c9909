// The list node's pen and scroll physics: drags, flings with friction, the rows' height
// animation and the bounce at the ends, each a function of the time step it is given.

#include "skin/VListWidget.h"

#include <algorithm>
#include <cmath>

namespace {

// Moves `value` toward `target` by at most `step` without passing it.
double approach(double value, double target, double step)
{
    if (value < target)
        return std::min(value + step, target);
    return std::max(value - step, target);
}

}

// --- The pen. --------------------------------------------------------------------------------

ButtonEvent VListWidget::to_element(const VListElement& element, const ButtonEvent& event) const
{
    ButtonEvent moved = event;
    moved.x -= position().x;
    moved.y -= element_top(element);
    return moved;
}

void VListWidget::cancel_press()
{
    VListElement* element = m_pressed;
    if (!element)
        return;
    m_pressed = nullptr;
    ButtonEvent cancel;
    cancel.x = m_pen_point.x;
    cancel.y = m_pen_point.y;
    cancel.pressed = false;
    cancel.cancelled = true;
    element->on_pointer_button(to_element(*element, cancel));
    update_states(*element);
    invalidate();
}

double VListWidget::top_overshoot() const
{
    if (m_first_index != -1 || m_elements.empty())
        return 0.0;
    return std::max(m_scroll - m_scroll_border_min, 0.0);
}

double VListWidget::bottom_overshoot() const
{
    if (m_next_index < m_item_count || m_elements.empty())
        return 0.0;
    double limit = window_height() - m_scroll_border_max - m_content_height;
    // Content shorter than the window rests at the top, not at the bottom line.
    if (m_first_index == -1)
        limit = std::min(limit, static_cast<double>(m_scroll_border_min));
    return std::max(limit - m_scroll, 0.0);
}

bool VListWidget::on_pointer_button(const ButtonEvent& event)
{
    Point point { event.x, event.y };
    if (event.pressed && !event.cancelled) {
        cancel_press();
        m_pen_down = true;
        m_pen_point = point;
        m_tracker.start(point);
        // A press on a moving list only catches it; it presses no row.
        if (m_velocity == 0.0) {
            if (VListElement* element = element_at(point)) {
                m_pressed = element;
                element->on_pointer_button(to_element(*element, event));
                if (m_pressed == element)
                    update_states(*element);
                invalidate();
            }
        }
        return true;
    }

    m_pen_down = false;
    m_pen_point = point;
    if (event.cancelled) {
        cancel_press();
        return true;
    }
    m_tracker.add(event.x, event.y, event.time);
    if (VListElement* element = m_pressed) {
        m_velocity = 0.0;
        if (element_at(point) != element) {
            cancel_press();
            return true;
        }
        if (element->captured_child()) {
            m_pressed = nullptr;
            element->on_pointer_button(to_element(*element, event));
            update_states(*element);
            invalidate();
            return true;
        }
        int index = element->m_item_index;
        if (m_adapter && index >= 0)
            m_adapter->item_activated(*this, index);
        // The adapter may have reset the list, which ends the press and deletes the row.
        cancel_press();
        return true;
    }
    if (top_overshoot() > 0 || bottom_overshoot() > 0)
        m_velocity = 0.0;
    else
        m_velocity = std::clamp(m_tracker.velocity_y(), -m_fling_limit, m_fling_limit);
    return true;
}

void VListWidget::on_pointer_move(const MoveEvent& event)
{
    if (!m_pen_down)
        return;
    m_pen_point = { event.x, event.y };
    m_tracker.add(event.x, event.y, event.time);
    if (m_pressed) {
        if (m_tracker.dragging()) {
            cancel_press();
        } else {
            MoveEvent moved = event;
            moved.x -= position().x;
            moved.y -= element_top(*m_pressed);
            m_pressed->on_pointer_move(moved);
        }
    }
    double dy = m_tracker.last_step().y;
    if (dy != 0) {
        // Pulled beyond an end, the content follows the finger less the further it is out.
        double over = dy > 0 ? top_overshoot() : bottom_overshoot();
        if (over > 0 && size().height > 0)
            dy *= std::max(1.0 - 2.0 * over / size().height, 0.0);
        m_scroll += dy;
        invalidate();
    }
    if (m_highlight >= 0) {
        m_highlight = -1.0;
        m_highlight_speed = 0.0;
        m_centring = false;
        invalidate();
    }
}

// --- Tick. -----------------------------------------------------------------------------------

void VListWidget::tick_elements(double seconds)
{
    // Height changes above the row under the finger (or the first row) are taken back in the
    // scroll position, so that what the finger holds stays where it is; the row itself
    // moves by half its change. A list at its top stays pinned there.
    size_t anchor = 0;
    if (m_pressed) {
        for (size_t i = 0; i < m_elements.size(); ++i) {
            if (m_elements[i].get() == m_pressed)
                anchor = i;
        }
    }
    bool pinned = !m_pressed && m_first_index == -1 && m_scroll >= m_scroll_border_min;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        VListElement& element = *m_elements[i];
        element.tick(seconds);
        double old = element.m_shown_height;
        if (element.m_item_index < 0) {
            element.m_shown_height = std::max(old - row_speed * seconds, 0.0);
        } else {
            lay_out_element(element);
            double target = element.size().height;
            element.m_shown_height = approach(old, target, row_speed * seconds);
            if (element.m_shown_height == target)
                element.m_growing = false;
        }
        double change = element.m_shown_height - old;
        if (change != 0.0) {
            if (!pinned && i < anchor)
                m_scroll -= change;
            else if (!pinned && i == anchor)
                m_scroll -= change / 2;
            invalidate();
        }
    }
    for (size_t i = m_elements.size(); i-- > 0;) {
        if (m_elements[i]->m_item_index < 0 && m_elements[i]->m_shown_height <= 0.0)
            delete_element(i);
    }
}

void VListWidget::grow_missing_items()
{
    if (!m_adapter)
        return;
    int growing = 0;
    for (const auto& element : m_elements)
        growing += element->m_growing ? 1 : 0;
    int previous = -1;
    for (size_t i = 0; i < m_elements.size() && growing < 4; ++i) {
        int index = m_elements[i]->m_item_index;
        if (index < 0)
            continue;
        if (previous >= 0 && index > previous + 1) {
            std::unique_ptr<VListElement> element = make_element(previous + 1);
            if (!element) {
                // The item is gone and the ones after it moved down: this element is looked at
                // again with its new index, so that the gap it still leaves (if any) is filled
                // here and not after it.
                remove_item(previous + 1);
                --i;
                continue;
            }
            element->m_shown_height = 0.0;
            element->m_growing = true;
            m_elements.insert(m_elements.begin() + static_cast<std::ptrdiff_t>(i), std::move(element));
            ++growing;
            index = previous + 1;
        }
        previous = index;
    }
}

void VListWidget::tick(double seconds)
{
    Node::tick(seconds);
    const double old_scroll = m_scroll;
    const double old_content = m_content_height;

    tick_elements(seconds);
    grow_missing_items();

    m_scroll += m_velocity * seconds;
    fill_window();
    if (m_elements.empty()) {
        m_scroll = m_scroll_border_min;
        m_velocity = 0.0;
    }

    double friction = 2.0 * std::abs(m_velocity) + 9.0;
    if (m_pen_down)
        friction *= 5.0;
    m_velocity = approach(m_velocity, 0.0, friction * seconds);

    // The ends are elastic: beyond a limit the speed away from it is eaten up the faster the
    // further out the content is, and a list at rest out there goes back at a steady speed.
    double over_bottom = bottom_overshoot();
    double over_top = top_overshoot();
    if (over_bottom > 0 && m_velocity < 0)
        m_velocity = std::min(m_velocity + (over_bottom + 1) * 50.0 * seconds, 0.0);
    if (over_top > 0 && m_velocity > 0)
        m_velocity = std::max(m_velocity - (over_top + 1) * 50.0 * seconds, 0.0);
    if (!m_pen_down && m_velocity == 0.0) {
        if (over_top > 0)
            m_scroll -= std::min(over_top, spring_back_speed * seconds);
        else if (over_bottom > 0)
            m_scroll += std::min(over_bottom, spring_back_speed * seconds);
    }

    if (m_pen_down && m_pressed && element_at(m_pen_point) != m_pressed)
        cancel_press();

    if (m_highlight >= 0 && (m_highlight_speed != 0.0 || m_centring)) {
        if (m_highlight_speed != 0.0) {
            move_highlight(seconds);
            m_centring = true;
        }
        centre_highlight(seconds);
        fill_window();
        invalidate();
    }

    update_content_height();
    if (m_grow && m_content_height != old_content)
        invalidate_layout();
    // Rows change their pictures without telling the list (they are no children of it), so
    // it looks at them, and at its scroll. Only a row that the last draw showed counts: one
    // outside the clip (below a grow list's own rectangle, or beyond the screen) stays dirty.
    // And a list that is dirty still has not been drawn since it last asked: what holds it did
    // not draw it (it is hidden, or on a page the screen does not reach). Either would
    // otherwise have the screen drawn again at every tick while nothing on it changes.
    bool dirty_element = std::any_of(m_elements.begin(), m_elements.end(), [](const auto& e) {
        return e->m_in_view && e->dirty();
    });
    if (!dirty() && (m_scroll != old_scroll || dirty_element))
        invalidate();
}
