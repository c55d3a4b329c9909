// The list node's highlight and keys: which element is highlighted, how the highlight moves
// and is drawn, and the keys that move it.

#include "skin/VListWidget.h"

#include "render/AlphaBlender.h"
#include "render/CopyBlender.h"

#include <algorithm>
#include <cmath>

// --- The highlight. --------------------------------------------------------------------------

double VListWidget::item_height(int index) const
{
    if (VListElement* element = element_of_item(index))
        return std::max(element->m_shown_height, 1.0);
    // Items without a row yet are taken to be as high as the rows there are.
    for (const auto& element : m_elements) {
        if (element->m_item_index >= 0)
            return std::max(element->m_shown_height, 1.0);
    }
    return 1.0;
}

void VListWidget::move_highlight(double seconds)
{
    // Steps through the rows add up with rounding errors; a highlight that is a hair away from
    // a row is on it, so that it settles on the row it reached and not on the one before.
    if (std::abs(m_highlight - std::round(m_highlight)) < 1e-9)
        m_highlight = std::round(m_highlight);
    const double last = m_item_count - 1;
    double speed = m_highlight_speed;
    double direction = speed > 0 ? 1.0 : -1.0;
    int index = static_cast<int>(std::floor(m_highlight));
    bool on_boundary = m_highlight == index;

    if (std::abs(speed) <= highlight_step) {
        // Settling: the speed falls as its square over twice the distance left, which brings
        // it to rest exactly on the next boundary.
        if (on_boundary && std::abs(speed) < 50.0) {
            m_highlight_speed = 0.0;
            return;
        }
        double target = direction > 0 ? index + 1.0 : (on_boundary ? index - 1.0 : index);
        if (target < 0 || target > last) {
            m_highlight = std::clamp(std::round(m_highlight), 0.0, std::max(last, 0.0));
            m_highlight_speed = 0.0;
            return;
        }
        double h = item_height(direction > 0 ? index : static_cast<int>(target));
        double distance = std::abs(target - m_highlight) * h;
        double magnitude = std::abs(speed);
        double step = magnitude * seconds;
        magnitude -= magnitude * magnitude / (2.0 * distance) * seconds;
        if (step >= distance || magnitude < 1.0) {
            m_highlight = target;
            m_highlight_speed = 0.0;
            return;
        }
        m_highlight += direction * step / h;
        m_highlight_speed = direction * magnitude;
        return;
    }

    // Faster than a settling highlight: it runs through the items in pixel space.
    double remaining = std::abs(speed) * seconds;
    while (remaining > 0) {
        index = static_cast<int>(std::floor(m_highlight));
        on_boundary = m_highlight == index;
        int spanned = direction > 0 ? index : (on_boundary ? index - 1 : index);
        double target = direction > 0 ? index + 1.0 : (on_boundary ? index - 1.0 : index);
        if (target < 0 || target > last) {
            m_highlight = std::clamp(std::round(m_highlight), 0.0, std::max(last, 0.0));
            m_highlight_speed = 0.0;
            return;
        }
        double h = item_height(spanned);
        double distance = std::abs(target - m_highlight) * h;
        if (remaining < distance) {
            m_highlight += direction * remaining / h;
            break;
        }
        m_highlight = target;
        remaining -= distance;
    }
}

void VListWidget::centre_highlight(double seconds)
{
    if (m_highlight < 0 || m_elements.empty())
        return;
    const double height = window_height();
    int index = static_cast<int>(std::floor(m_highlight));
    VListElement* element = element_of_item(index);
    // Where a move by `change` takes the list: the ends do not move past their lines, so an end
    // item fully shown stays where it is.
    auto moved = [&](double change) {
        double scroll = m_scroll + change;
        if (change > 0 && m_first_index == -1)
            scroll = std::min(scroll, std::max(m_scroll, static_cast<double>(m_scroll_border_min)));
        if (change < 0 && m_next_index >= m_item_count) {
            double limit = height - m_scroll_border_max - m_content_height;
            if (m_first_index == -1)
                limit = std::min(limit, static_cast<double>(m_scroll_border_min));
            scroll = std::max(scroll, std::min(m_scroll, limit));
        }
        return scroll;
    };
    double change = 0.0;
    if (element) {
        double top = element_top(*element) - position().y + (m_highlight - index) * element->m_shown_height;
        double centre = (m_scroll_border_min + height - m_scroll_border_max) / 2.0;
        change = centre - (top + element->m_shown_height / 2.0);
        // Eased, so that the list glides after the highlight instead of jumping to it; the
        // glide goes on after the highlight has come to rest, until the row is centred or an
        // end of the list keeps it from getting any closer.
        if (std::abs(moved(change) - m_scroll) < 0.5)
            m_centring = m_highlight_speed != 0.0;
        change *= std::min(1.0, 8.0 * seconds);
    } else {
        int front = m_first_index + 1;
        change = index < front ? height / 2.0 : -height / 2.0;
    }
    m_scroll = moved(change);
}

int VListWidget::first_visible_item() const
{
    const double height = window_height();
    double top = m_scroll;
    int partly = -1;
    for (const auto& element : m_elements) {
        double bottom = top + element->m_shown_height;
        if (element->m_item_index >= 0 && bottom > 0 && top < height) {
            if (top >= 0)
                return element->m_item_index;
            if (partly < 0)
                partly = element->m_item_index;
        }
        top = bottom;
    }
    return partly;
}

int VListWidget::last_visible_item() const
{
    const double height = window_height();
    double top = m_scroll;
    int whole = -1, partly = -1;
    for (const auto& element : m_elements) {
        double bottom = top + element->m_shown_height;
        if (element->m_item_index >= 0 && bottom > 0 && top < height) {
            if (top >= 0 && bottom <= height)
                whole = element->m_item_index;
            partly = element->m_item_index;
        }
        top = bottom;
    }
    return whole >= 0 ? whole : partly;
}

// --- Keys. -----------------------------------------------------------------------------------

bool VListWidget::on_key(const KeyEvent& event)
{
    if (event.pressed && (event.key == KeyUp || event.key == KeyDown) && !m_pressed) {
        bool up = event.key == KeyUp;
        if (m_highlight < 0) {
            // The first press only shows where the highlight starts: Down on the first row in
            // view, Up on the last. Setting it off as well would carry it on to the row after,
            // so that Down and Enter would choose the second row.
            int start = up ? last_visible_item() : first_visible_item();
            if (start >= 0) {
                m_highlight = start;
                m_highlight_speed = 0.0;
            }
        } else if (up && m_highlight > 0) {
            m_highlight_speed -= highlight_step;
        } else if (!up && m_highlight < m_item_count - 1) {
            m_highlight_speed += highlight_step;
        }
        invalidate();
        return true;
    }
    if (event.pressed && event.key == KeyEnter && m_highlight >= 0 && m_highlight < m_item_count) {
        int index = std::min(static_cast<int>(std::lround(m_highlight)), m_item_count - 1);
        if (m_adapter)
            m_adapter->item_activated(*this, index);
        return true;
    }
    if (!event.pressed)
        m_highlight_speed = std::clamp(m_highlight_speed, -highlight_step, highlight_step);
    if (m_highlight >= 0) {
        if (VListElement* element = element_of_item(static_cast<int>(std::lround(m_highlight)))) {
            if (element->on_key(event))
                return true;
        }
    }
    return Node::on_key(event);
}
