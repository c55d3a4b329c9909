/*
 * Keeps a scrolling list as a run of row elements that stand for the items strictly between
 * m_first_index and m_next_index. A row stores no place of its own in the list: its top is
 * m_scroll plus the shown heights of the rows before it, and drawing, hit testing and
 * accessibility all work it out that way. Item changes renumber the rows and both bounds together,
 * while a reset empties the run for fill_window to build again. The row of a removed item stays in
 * the run with index -1 until tick has shrunk it away, so code that walks the rows has to allow
 * for it.
 */
#include "skin/VListWidget.h"

// The list node's construction, resets and item changes, drawing, measure and layout. The
// element pool and the window of bound elements are in VListElementPool.cpp, the pen and the
// scroll physics in VListScrolling.cpp, the highlight and the keys in VListHighlight.cpp.

#include "render/AlphaBlender.h"
#include "render/CopyBlender.h"
#include "skin/Properties.h"

#include <algorithm>
#include <cmath>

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
    // Has to come before the rows are deleted: it sends a cancelled event to the row m_pressed
    // points to, and clears that pointer.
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
    // reset would cancel the press and delete the row under the pen.
    if (m_pressed)
        return;
    reset(m_item_count);
    int first = std::clamp(index, 0, m_item_count);
    // Leaves an empty run just before the wanted item: for index 5 the bounds become 4 and 5. This
    // must follow reset, which sets them to -1 and 0.
    m_first_index = first - 1;
    m_next_index = first;
}

void VListWidget::scroll_by_wheel(int notches)
{
    if (m_pen_down || notches == 0 || m_elements.empty())
        return;
    m_velocity = 0.0;
    // A notch is worth the height of the first row, and positive notches move the content up: 2
    // notches at 40 pixels scroll by -80.
    scroll_by(-notches * item_height(m_elements.front()->m_item_index));
}

void VListWidget::scroll_by(double pixels)
{
    if (m_elements.empty())
        return;
    m_scroll += pixels;
    // The overshoots read 0 unless the run reaches that end of the list, so it is refilled before
    // they are measured. They are then taken back in full, with no bounce: 30 pixels past the top
    // line come back at once.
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
            // The row stays in m_elements, which is being walked here; tick_elements shrinks it
            // and deletes it at height 0.
            element->m_item_index = -1;
            element->m_growing = false;
        } else if (element->m_item_index > index) {
            --element->m_item_index;
        }
    }
    // With rows 3 to 5 the bounds are 2 and 6. Removing item 1 makes them 1 and 5 around rows 2 to
    // 4; removing item 4 leaves the first at 2 and makes the next 5.
    if (m_first_index >= index)
        --m_first_index;
    if (m_next_index > index)
        --m_next_index;
    // When the last item goes this gives -1, which means no highlight.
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
    // An empty run keeps its bounds adjacent, so both move or neither: 4 and 5 become 5 and 6 for
    // an insertion at 2, and stay for one at 5.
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
    // Rows of removed items carry -1, so a search for a negative index would find one of those.
    if (index < 0)
        return nullptr;
    for (const auto& element : m_elements) {
        if (element->m_item_index == index)
            return element.get();
    }
    return nullptr;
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
    // Floor and not a plain cast, so that -0.5 gives -1; element_top and element_at round the same
    // way, which keeps hits in step with the picture.
    const int s = static_cast<int>(std::floor(m_scroll));
    const int content = static_cast<int>(m_content_height);

    // The decoration shows in the empty bands above and below the items.
    if (s > 0) {
        surface.set_clip(intersection(saved, Rect::from(offset, Size { width, s })));
        Node::draw(surface, offset);
    }
    // With height 200, s 30 and content 120, 50 pixels are left below, from 150 to 200.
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
        // Set for skipped rows too, because tick asks for a redraw only for dirty rows that have
        // it.
        element->m_in_view = !band.is_empty();
        if (!element->m_in_view)
            continue;
        surface.set_clip(band);
        draw_node(*element, surface, Point { offset.x, top });
    }

    if (!m_highlight_picture.is_default() && m_highlight >= 0) {
        // A highlight at 3.25 over a row 40 pixels high is drawn 10 pixels below the top of row 3.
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

// Returns null for a point on a shrinking row, so a removed item cannot be pressed.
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

// --- Measure and layout. ---------------------------------------------------------------------

void VListWidget::measure_vertical(Measure& measure)
{
    Node::measure_vertical(measure);
    if (!m_grow)
        return;
    // The content height is read just below, so the run is filled first. Only the borders go into
    // the minimum, so the list can be made shorter than its content and scroll.
    fill_window();
    int borders = m_scroll_border_min + m_scroll_border_max;
    measure.preferred = std::max(measure.preferred, static_cast<int>(std::ceil(m_content_height)) + borders);
    measure.minimum = std::max(measure.minimum, borders);
}

void VListWidget::layout_horizontal()
{
    Node::layout_horizontal();
    for (auto& element : m_elements) {
        // The rows are not children of the list, so the layout has to be passed on to them here.
        element->invalidate_layout();
        if (element->m_item_index >= 0)
            lay_out_element(*element);
    }
}

// Example without borders: going from 200 to 150 with m_scroll -300 and content 500, the end at
// 200 lies below the new edge, so m_scroll becomes -350 and the end sits at 150.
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
        // A pen still counted as down would keep tick from springing the list back and make
        // scroll_by_wheel do nothing.
        cancel_press();
        m_pen_down = false;
    }
    for (auto& element : m_elements)
        element->set_visible(drawn);
}

// ---- accessibility ----------------------------------------------------------------------------

void VListWidget::describe_accessible(AccessibleInfo& info) const
{
    info.role = AccessibleRole::List;
}

void VListWidget::accessible_children(std::vector<AccessibleChild>& children) const
{
    // The highlight glides between rows; the row it is nearest to is the selected one.
    int highlighted = m_highlight >= 0 ? static_cast<int>(std::lround(m_highlight)) : -1;
    const int height = size().height;
    for (const auto& element : m_elements) {
        if (element->item_index() < 0 || !element->visible())
            continue;
        int top = element_top(*element);
        int shown = static_cast<int>(std::floor(element->m_shown_height));
        // Rows wholly outside the list's window are off screen.
        if (shown <= 0 || top + shown <= position().y || top >= position().y + height)
            continue;
        uint32_t states = AccessibleSelectable;
        if (element->item_index() == highlighted)
            states |= AccessibleSelected;
        // The point is the shift from the row's own position to where the list shows it.
        children.push_back(AccessibleChild { element.get(), Point { position().x, top } - element->position(), states, {} });
    }
}
