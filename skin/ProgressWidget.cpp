/*
 * Draws a fraction as the length of one child: load finds that child, set_fraction stores the
 * value and asks for a new layout, and the two layout overrides share one routine that replaces
 * the child's measured size with the computed length.
 */
#include "skin/ProgressWidget.h"

#include <algorithm>

void ProgressWidget::load(Properties& properties, const SkinNode* record)
{
    Node::load(properties, record);
    // The children exist only after Node::load. find also returns deeper descendants, but the
    // layout sizes the line only when it is a direct child; with none, every child is laid out by
    // its own measure.
    m_line = find(u"#line");
    // The bar sizes its line itself; nobody else follows the line's size.
    if (m_line)
        m_line->set_size_listener(nullptr);
}

void ProgressWidget::set_fraction(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Compared after clamping, so 1.5 following 1.0 causes no new layout.
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    invalidate_layout();
    invalidate();
}

void ProgressWidget::layout_horizontal()
{
    layout_progress_axis(Axis::Horizontal);
}

void ProgressWidget::layout_vertical()
{
    layout_progress_axis(Axis::Vertical);
}

void ProgressWidget::layout_progress_axis(Axis axis)
{
    const bool horizontal = axis == Axis::Horizontal;
    const int parent = horizontal ? size().width : size().height;
    const int origin = horizontal ? position().x : position().y;
    for (Node* child : children()) {
        Anchor anchor = horizontal ? child->anchor_x() : child->anchor_y();
        int border_min = horizontal ? child->border_min().x : child->border_min().y;
        int border_max = horizontal ? child->border_max().x : child->border_max().y;
        int preferred;
        if (child == m_line) {
            // The line's length is the fraction of what its borders leave of the bar.
            int borders = anchored_contribution(anchor, border_min, border_max, 0);
            // In a bar 200 wide whose borders take 20, a fraction of 0.5 gives 90; the cast drops
            // any part of a pixel.
            int length = static_cast<int>((parent - borders) * m_fraction);
            // Borders wider than the bar would make the length negative.
            preferred = std::max(length, 0);
        } else {
            preferred = horizontal ? child->horizontal_measure().preferred : child->vertical_measure().preferred;
        }
        int child_size = anchored_size(anchor, border_min, border_max, preferred, parent);
        int offset = anchored_offset(anchor, border_min, border_max, child_size, parent);
        if (horizontal)
            set_x_width(*child, origin + offset, child_size);
        else
            set_y_height(*child, origin + offset, child_size);
    }
}
