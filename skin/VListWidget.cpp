#include "skin/VListWidget.h"

#include "render/AlphaBlender.h"
#include "render/CopyBlender.h"
#include "skin/Properties.h"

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

VListWidget::VListWidget()
    : m_highlight_blender(std::make_unique<CopyBlender>())
{
}

VListWidget::~VListWidget()
{
    // The elements hold no pointer back; a pressed one is simply deleted with the rest.
    m_pressed = nullptr;
    m_elements.clear();
}

// --- Resets and item changes. ----------------------------------------------------------------

void VListWidget::set_adapter(VListAdapter* adapter)
{
    m_adapter = adapter;
    reset(m_item_count);
}

void VListWidget::set_item_count(int count)
{
    reset(count);
}

void VListWidget::reset(int count)
{
    cancel_press();
    m_elements.clear();
    m_item_count = std::max(count, 0);
    m_first_index = -1;
    m_next_index = 0;
    m_highlight = -1.0;
    m_highlight_speed = 0.0;
    m_centring = false;
    m_scroll = m_scroll_border_min;
    m_velocity = 0.0;
    m_content_height = 0.0;
    m_just_reset = true;
    if (m_grow)
        invalidate_layout();
    else
        invalidate();
}

void VListWidget::scroll_to_item(int index)
{
    if (m_pressed)
        return;
    reset(m_item_count);
    int first = std::clamp(index, 0, m_item_count);
    m_first_index = first - 1;
    m_next_index = first;
}

void VListWidget::scroll_by_wheel(int notches)
{
    if (m_pen_down || notches == 0 || m_elements.empty())
        return;
    m_velocity = 0.0;
    m_scroll -= notches * item_height(m_elements.front()->m_item_index);
    fill_window();
    m_scroll -= top_overshoot();
    m_scroll += bottom_overshoot();
    fill_window();
    invalidate();
}

void VListWidget::refresh_item(int index)
{
    if (VListElement* element = element_of_item(index)) {
        bind(*element, index);
        invalidate();
    }
}

void VListWidget::remove_item(int index)
{
    if (index < 0 || index >= m_item_count)
        return;
    --m_item_count;
    for (auto& element : m_elements) {
        if (element->m_item_index == index) {
            if (element.get() == m_pressed)
                cancel_press();
            element->m_item_index = -1;
            element->m_growing = false;
        } else if (element->m_item_index > index) {
            --element->m_item_index;
        }
    }
    if (m_first_index >= index)
        --m_first_index;
    if (m_next_index > index)
        --m_next_index;
    if (m_highlight > m_item_count - 1)
        m_highlight = m_item_count - 1;
    invalidate();
}

void VListWidget::insert_item(int index)
{
    if (index < 0 || index > m_item_count)
        return;
    ++m_item_count;
    for (auto& element : m_elements) {
        if (element->m_item_index >= index)
            ++element->m_item_index;
    }
    if (m_elements.empty()) {
        if (index < m_next_index) {
            ++m_first_index;
            ++m_next_index;
        }
    } else {
        // A new item at or before the first element stays out of view above it, like the
        // other items there; one inside the run leaves a gap that tick grows an element into.
        if (index <= m_first_index + 1)
            ++m_first_index;
        if (index < m_next_index)
            ++m_next_index;
    }
    invalidate();
}

VListElement* VListWidget::element_of_item(int index) const
{
    if (index < 0)
        return nullptr;
    for (const auto& element : m_elements) {
        if (element->m_item_index == index)
            return element.get();
    }
    return nullptr;
}

// --- Binding and the window. -----------------------------------------------------------------

void VListWidget::load(Properties& properties, const SkinNode* record)
{
    Node::load(properties, record);
    m_scroll_border_min = properties.get_point(record, u"scroll_border_min", Point {}).y;
    m_scroll_border_max = properties.get_point(record, u"scroll_border_max", Point {}).y;
    m_grow = properties.get_integer(record, u"grow", 0) != 0;
    m_highlight_picture = properties.get_picture(record, u"highlight", SkinPicture {});
    int alpha = properties.get_integer(record, u"highlight_alpha", -1);
    if (alpha != -1)
        m_highlight_blender = alpha_blender(alpha);
    else
        m_highlight_blender = std::make_unique<CopyBlender>();
    m_scroll = m_scroll_border_min;
}

std::unique_ptr<VListElement> VListWidget::make_element(int index)
{
    if (!m_adapter)
        return nullptr;
    std::unique_ptr<VListElement> element = m_adapter->create_element(*this, index);
    if (!element)
        return nullptr;
    bind(*element, index);
    element->m_shown_height = element->size().height;
    return element;
}

void VListWidget::bind(VListElement& element, int index)
{
    element.m_item_index = index;
    element.bind_item(*this);
    // A hidden list keeps its rows hidden, so that nothing in them takes the pointer.
    element.set_visible(drawn());
    if (element.layout_pending())
        lay_out_element(element);
    update_states(element);
}

void VListWidget::lay_out_element(VListElement& element)
{
    set_x_width(element, 0, size().width);
    set_y_height(element, 0, element.vertical_measure().preferred);
}

void VListWidget::update_states(VListElement& element)
{
    bool pressed = &element == m_pressed && !element.captured_child();
    if (Node* node = element.find(u"#vlist_pressed"))
        node->set_visible(pressed);
    if (Node* node = element.find(u"#vlist_normal"))
        node->set_visible(!pressed);
    if (Node* node = element.find(u"#vlist_selected"))
        node->set_visible(false);
}

void VListWidget::update_content_height()
{
    double sum = 0.0;
    for (const auto& element : m_elements)
        sum += element->m_shown_height;
    m_content_height = sum;
}

double VListWidget::window_height() const
{
    if (!m_grow)
        return size().height;
    // A list that grows with its content fills at most a screen.
    const Node* top = this;
    while (top->parent())
        top = top->parent();
    return top->size().height > 0 ? top->size().height : size().height;
}

void VListWidget::delete_element(size_t position)
{
    if (m_elements[position].get() == m_pressed)
        cancel_press();
    m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(position));
}

void VListWidget::fill_window()
{
    const double height = window_height();
    update_content_height();
    // Without an adapter no row can be made; that is no sign that the items are gone, so the
    // count waits for the adapter (which resets the list when it comes).
    if (!m_adapter)
        return;

    // Items come in above while there is room above the first element.
    while (m_scroll > 0 && m_first_index != -1) {
        std::unique_ptr<VListElement> element = make_element(m_first_index);
        if (!element) {
            remove_item(m_first_index);
            continue;
        }
        double h = element->m_shown_height;
        m_elements.insert(m_elements.begin(), std::move(element));
        m_scroll -= h;
        m_content_height += h;
        --m_first_index;
    }
    if (m_highlight_speed < 0 && m_first_index == -1 && m_scroll > m_scroll_border_min)
        m_scroll = m_scroll_border_min;

    while (!m_elements.empty() && m_elements.front()->m_shown_height <= -m_scroll) {
        double h = m_elements.front()->m_shown_height;
        int index = m_elements.front()->m_item_index;
        delete_element(0);
        m_scroll += h;
        m_content_height -= h;
        if (index >= 0)
            m_first_index = index;
    }

    while (m_scroll + m_content_height < height && m_next_index < m_item_count) {
        std::unique_ptr<VListElement> element = make_element(m_next_index);
        if (!element) {
            remove_item(m_next_index);
            continue;
        }
        m_content_height += element->m_shown_height;
        m_elements.push_back(std::move(element));
        ++m_next_index;
    }
    if (m_highlight_speed > 0 && m_next_index >= m_item_count && !m_elements.empty()) {
        double limit = height - m_scroll_border_max;
        if (m_scroll + m_content_height < limit) {
            double scroll = limit - m_content_height;
            if (m_first_index == -1)
                scroll = std::min(scroll, static_cast<double>(m_scroll_border_min));
            m_scroll = std::max(m_scroll, scroll);
        }
    }

    while (!m_elements.empty()) {
        double h = m_elements.back()->m_shown_height;
        if (m_scroll + m_content_height - h < height)
            break;
        int index = m_elements.back()->m_item_index;
        delete_element(m_elements.size() - 1);
        m_content_height -= h;
        if (index >= 0)
            m_next_index = index;
    }

    // Right after a reset near the end of the items, the last item is brought down to the
    // bottom line and earlier items fill the room above it.
    if (m_just_reset && height > 0) {
        m_just_reset = false;
        double limit = height - m_scroll_border_max;
        double gap = limit - (m_scroll + m_content_height);
        if (gap > 0 && !m_elements.empty()) {
            m_scroll += std::clamp(m_scroll_border_min - m_scroll, 0.0, gap);
            bool added = false;
            while (m_scroll + m_content_height < limit && m_first_index != -1) {
                std::unique_ptr<VListElement> element = make_element(m_first_index);
                if (!element) {
                    remove_item(m_first_index);
                    continue;
                }
                m_content_height += element->m_shown_height;
                m_elements.insert(m_elements.begin(), std::move(element));
                --m_first_index;
                added = true;
            }
            if (added && m_scroll + m_content_height > limit)
                m_scroll = limit - m_content_height;
        }
    }
}

// --- Drawing. --------------------------------------------------------------------------------

void VListWidget::draw(RenderSurface& surface, Point offset)
{
    for (auto& element : m_elements) {
        if (element->m_item_index >= 0 && element->layout_pending())
            lay_out_element(*element);
    }
    fill_window();

    const Rect saved = surface.clip();
    const int width = size().width;
    const int height = size().height;
    const int s = static_cast<int>(std::floor(m_scroll));
    const int content = static_cast<int>(m_content_height);

    // The decoration shows in the empty bands above and below the items.
    if (s > 0) {
        surface.set_clip(intersection(saved, Rect::from(offset, Size { width, s })));
        Node::draw(surface, offset);
    }
    int below = height - content - s;
    if (below > 0) {
        int top = offset.y + s + content;
        surface.set_clip(intersection(saved, Rect::from(Point { offset.x, top }, Size { width, below })));
        Node::draw(surface, offset);
    }

    const Rect list = intersection(saved, Rect::from(offset, Size { width, height }));
    double before = 0.0;
    for (auto& element : m_elements) {
        int top = offset.y + s + static_cast<int>(std::floor(before)) + row_offset(*element);
        int shown = static_cast<int>(std::floor(element->m_shown_height));
        before += element->m_shown_height;
        Rect band = intersection(list, Rect::from(Point { offset.x, top }, Size { width, shown }));
        element->m_in_view = !band.is_empty();
        if (!element->m_in_view)
            continue;
        surface.set_clip(band);
        draw_node(*element, surface, Point { offset.x, top });
    }

    if (!m_highlight_picture.is_default() && m_highlight >= 0) {
        int index = static_cast<int>(std::floor(m_highlight));
        if (VListElement* element = element_of_item(index)) {
            double fraction = m_highlight - index;
            int top = element_top(*element) - position().y + offset.y
                + static_cast<int>(std::floor(fraction * element->m_shown_height));
            surface.set_clip(list);
            m_highlight_picture.draw(surface, Point { offset.x, top },
                Size { width, static_cast<int>(std::floor(element->m_shown_height)) }, *m_highlight_blender);
        }
    }
    surface.set_clip(saved);
}

int VListWidget::element_top(const VListElement& element) const
{
    double before = 0.0;
    for (const auto& other : m_elements) {
        if (other.get() == &element)
            break;
        before += other->m_shown_height;
    }
    return position().y + static_cast<int>(std::floor(m_scroll)) + static_cast<int>(std::floor(before));
}

VListElement* VListWidget::element_at(Point point) const
{
    if (!hit_test(point))
        return nullptr;
    int s = static_cast<int>(std::floor(m_scroll));
    double before = 0.0;
    for (const auto& element : m_elements) {
        int top = position().y + s + static_cast<int>(std::floor(before));
        int bottom = top + static_cast<int>(std::floor(element->m_shown_height));
        before += element->m_shown_height;
        if (point.y >= top && point.y < bottom)
            return element->m_item_index >= 0 ? element.get() : nullptr;
    }
    return nullptr;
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
            int start = up ? last_visible_item() : first_visible_item();
            if (start >= 0) {
                m_highlight = start;
                m_highlight_speed = up ? -highlight_step : highlight_step;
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

// --- Measure and layout. ---------------------------------------------------------------------

void VListWidget::measure_vertical(Measure& measure)
{
    Node::measure_vertical(measure);
    if (!m_grow)
        return;
    fill_window();
    int borders = m_scroll_border_min + m_scroll_border_max;
    measure.preferred = std::max(measure.preferred, static_cast<int>(std::ceil(m_content_height)) + borders);
    measure.minimum = std::max(measure.minimum, borders);
}

void VListWidget::layout_horizontal()
{
    Node::layout_horizontal();
    for (auto& element : m_elements) {
        element->invalidate_layout();
        if (element->m_item_index >= 0)
            lay_out_element(*element);
    }
}

void VListWidget::layout_vertical()
{
    Node::layout_vertical();
    int height = size().height;
    // A list that gets shorter while its last item shows keeps that end where it was. (A
    // growing list is as high as its content: its end stays in place by itself.)
    if (!m_grow && height < m_last_height && m_next_index >= m_item_count && !m_elements.empty()
        && m_scroll + m_content_height > height - m_scroll_border_max)
        m_scroll -= m_last_height - height;
    m_last_height = height;
}

void VListWidget::on_visible_changed(bool drawn)
{
    Node::on_visible_changed(drawn);
    if (!drawn) {
        cancel_press();
        m_pen_down = false;
    }
    for (auto& element : m_elements)
        element->set_visible(drawn);
}
