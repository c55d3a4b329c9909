// The list node's loading and its element pool: items bound to elements, and the window of
// bound elements kept around what is in view.

#include "skin/VListWidget.h"

#include "render/AlphaBlender.h"
#include "render/CopyBlender.h"
#include "skin/Properties.h"
#include "skin/SkinVocabulary.h"

#include <algorithm>
#include <cmath>

namespace attribute = skin_vocabulary::attribute;

// --- Binding and the window. -----------------------------------------------------------------

void VListWidget::load(Properties& properties, const SkinNode* record)
{
    Node::load(properties, record);
    m_scroll_border_min = properties.get_point(record, attribute::scroll_border_min, Point {}).y;
    m_scroll_border_max = properties.get_point(record, attribute::scroll_border_max, Point {}).y;
    m_grow = properties.get_integer(record, attribute::grow, 0) != 0;
    m_highlight_picture = properties.get_picture(record, attribute::highlight, SkinPicture {});
    int alpha = properties.get_integer(record, attribute::highlight_alpha, -1);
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

// Filling the window: its steps in order, each a function below.
void VListWidget::fill_window()
{
    const double height = window_height();
    update_content_height();
    // Without an adapter no row can be made; that is no sign that the items are gone, so the
    // count waits for the adapter (which resets the list when it comes).
    if (!m_adapter)
        return;

    create_elements_above();
    hold_top_while_highlight_rises();
    delete_elements_above();
    create_elements_below(height);
    hold_bottom_while_highlight_falls(height);
    delete_elements_below(height);
    settle_after_reset(height);
}

bool VListWidget::prepend_element()
{
    std::unique_ptr<VListElement> element = make_element(m_first_index);
    if (!element) {
        remove_item(m_first_index);
        return false;
    }
    m_content_height += element->m_shown_height;
    m_elements.insert(m_elements.begin(), std::move(element));
    --m_first_index;
    return true;
}

bool VListWidget::append_element()
{
    std::unique_ptr<VListElement> element = make_element(m_next_index);
    if (!element) {
        remove_item(m_next_index);
        return false;
    }
    m_content_height += element->m_shown_height;
    m_elements.push_back(std::move(element));
    ++m_next_index;
    return true;
}

void VListWidget::create_elements_above()
{
    // The new first element takes the room above the old one: the scroll moves up by its height.
    while (m_scroll > 0 && m_first_index != -1) {
        if (prepend_element())
            m_scroll -= m_elements.front()->m_shown_height;
    }
}

void VListWidget::hold_top_while_highlight_rises()
{
    if (m_highlight_speed < 0 && m_first_index == -1 && m_scroll > m_scroll_border_min)
        m_scroll = m_scroll_border_min;
}

void VListWidget::delete_elements_above()
{
    while (!m_elements.empty() && m_elements.front()->m_shown_height <= -m_scroll) {
        double h = m_elements.front()->m_shown_height;
        int index = m_elements.front()->m_item_index;
        delete_element(0);
        m_scroll += h;
        m_content_height -= h;
        if (index >= 0)
            m_first_index = index;
    }
}

void VListWidget::create_elements_below(double height)
{
    while (m_scroll + m_content_height < height && m_next_index < m_item_count)
        append_element();
}

void VListWidget::hold_bottom_while_highlight_falls(double height)
{
    if (!(m_highlight_speed > 0 && m_next_index >= m_item_count && !m_elements.empty()))
        return;
    double limit = height - m_scroll_border_max;
    if (m_scroll + m_content_height < limit) {
        double scroll = limit - m_content_height;
        if (m_first_index == -1)
            scroll = std::min(scroll, static_cast<double>(m_scroll_border_min));
        m_scroll = std::max(m_scroll, scroll);
    }
}

void VListWidget::delete_elements_below(double height)
{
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
}

void VListWidget::settle_after_reset(double height)
{
    // Right after a reset near the end of the items, the last item is brought down to the
    // bottom line and earlier items fill the room above it.
    if (!(m_just_reset && height > 0))
        return;
    m_just_reset = false;
    double limit = height - m_scroll_border_max;
    double gap = limit - (m_scroll + m_content_height);
    if (!(gap > 0 && !m_elements.empty()))
        return;
    m_scroll += std::clamp(m_scroll_border_min - m_scroll, 0.0, gap);
    bool added = false;
    while (m_scroll + m_content_height < limit && m_first_index != -1)
        added = prepend_element() || added;
    if (added && m_scroll + m_content_height > limit)
        m_scroll = limit - m_content_height;
}
