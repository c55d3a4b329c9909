#include "screens/SVListWidget.h"

#include "runtime/Log.h"
#include "weather/WeatherSettings.h"

#include <algorithm>
#include <cmath>

SVListWidget::SVListWidget()
{
    set_fling_limit(max_drag_fling_speed);
}

void SVListWidget::set_item_count(int count)
{
    m_offsets.clear();
    m_dragging = false;
    VListWidget::set_item_count(count);
}

void SVListWidget::remove_item(int index)
{
    m_offsets.clear();
    if (m_dragging && m_dragged_row == index)
        m_dragging = false;
    VListWidget::remove_item(index);
}

double SVListWidget::offset_of(int index) const
{
    auto found = m_offsets.find(index);
    return found == m_offsets.end() ? 0.0 : found->second;
}

int SVListWidget::row_offset(const VListElement& element) const
{
    return static_cast<int>(std::lround(offset_of(element.item_index())));
}

int SVListWidget::handle_row_at(Point point) const
{
    VListElement* element = element_at(point);
    if (!element)
        return -1;
    Node* handle = element->find(u"btnMove");
    if (!handle || !handle->drawn())
        return -1;
    // A row that asks whether to delete is not moved.
    if (Node* confirm = element->find(u"btnDelF"); confirm && confirm->visible())
        return -1;
    // The row's nodes stand in its own coordinates, its top-left corner at (0, 0).
    Point local { point.x - position().x, point.y - element_top(*element) };
    Rect area = Rect::from(handle->position(), handle->size());
    if (local.x < area.left || local.x >= area.right || local.y < area.top || local.y >= area.bottom)
        return -1;
    return element->item_index();
}

bool SVListWidget::on_pointer_button(const ButtonEvent& event)
{
    if (event.pressed && !event.cancelled) {
        m_dragged_row = handle_row_at(Point { event.x, event.y });
        m_dragging = m_dragged_row >= 0;
        m_press_point = m_pen_point = Point { event.x, event.y };
    } else {
        m_dragging = false;
    }
    return VListWidget::on_pointer_button(event);
}

void SVListWidget::on_pointer_move(const MoveEvent& event)
{
    get_log() << "Start mouse move!!!" << "\n";
    if (!m_dragging) {
        VListWidget::on_pointer_move(event);
        return;
    }
    m_pen_point = Point { event.x, event.y };
    drag_to(m_pen_point);
}

void SVListWidget::drag_to(Point point)
{
    VListElement* under = element_at(point);
    if (!under)
        return;
    const int target = under->item_index();
    int j = m_dragged_row;
    if (target == j || target < 0 || j < 0)
        return;
    // The handle held the press; the row now moves instead.
    cancel_press();
    const int d = target > j ? 1 : -1;
    get_log() << "Move direction: " << d << "\n";
    get_log() << "Mouse down element row = " << j << "\n";
    WeatherSettings& settings = WeatherSettings::instance();
    while (j != target) {
        const int k = j + d;
        if (k < 0 || static_cast<size_t>(k) >= settings.real_city_count())
            break;
        // The passed row comes to j's place: it is drawn first where it stood, and slides.
        VListElement* from = element_of_item(k);
        VListElement* to = element_of_item(j);
        if (from && to)
            m_offsets[j] = element_top(*from) + offset_of(k) - element_top(*to);
        m_offsets.erase(k);
        get_log() << "Swap: " << j << "<->" << k << "\n";
        get_log() << "Row: " << settings.city(settings.storage_index(static_cast<size_t>(j))).city << "\n";
        get_log() << "Row2: " << settings.city(settings.storage_index(static_cast<size_t>(k))).city << "\n";
        settings.swap_cities(j, k);
        refresh_item(j);
        refresh_item(k);
        j = k;
    }
    m_dragged_row = j;
    invalidate();
}

void SVListWidget::scroll_at_edge(double seconds)
{
    VListElement* dragged = element_of_item(m_dragged_row);
    if (!dragged)
        return;
    const double reach = shown_height(*dragged);
    const int top = position().y;
    const int bottom = top + size().height;
    // Only toward the edge the pen went to: a held handle on the row at an edge stays put.
    double direction = 0.0;
    if (m_pen_point.y < top + reach && m_pen_point.y < m_press_point.y)
        direction = 1.0;
    else if (m_pen_point.y >= bottom - reach && m_pen_point.y > m_press_point.y)
        direction = -1.0;
    if (direction == 0.0 || size().width <= 0 || bottom <= top)
        return;
    // The scroll position counts from the first row kept, which changes as rows come and go.
    const double before = scroll();
    const int first = first_index();
    scroll_by(direction * edge_scroll_speed * seconds);
    if (scroll() == before && first_index() == first)
        return;
    // The pen stands still over rows that move: the one it is over now (the edge row when the
    // pen is past the edge) takes the dragged city's place as if the pen had moved onto it.
    const int left = position().x;
    drag_to(Point { std::clamp(m_pen_point.x, left, left + size().width - 1), std::clamp(m_pen_point.y, top, bottom - 1) });
}

void SVListWidget::tick(double seconds)
{
    VListWidget::tick(seconds);
    if (m_dragging)
        scroll_at_edge(seconds);
    if (m_offsets.empty())
        return;
    const double step = row_slide_speed * seconds;
    for (auto it = m_offsets.begin(); it != m_offsets.end();) {
        double& offset = it->second;
        offset = offset > 0 ? std::max(offset - step, 0.0) : std::min(offset + step, 0.0);
        if (offset == 0.0)
            it = m_offsets.erase(it);
        else
            ++it;
    }
    invalidate();
}
