#include "skin/TableLayout.h"

#include "skin/Node.h"

#include <algorithm>
#include <cstdint>

// Sections: the measure; the layout (spreading and placing, proportional shrinking); ratios.

namespace {

// What the layout needs of one visible child on the main axis.
struct Slot {
    Node* child;
    int preferred;
    int minimum;
    int border_min;
    int border_max;
    int ratio;
    int size { 0 };
    bool growing { false };
};

int floor_div(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return static_cast<int>(q);
}

void place(const Slot& slot, int cursor, int preferred, int room, Axis axis)
{
    const bool horizontal = axis == Axis::Horizontal;
    Anchor anchor = horizontal ? slot.child->anchor_x() : slot.child->anchor_y();
    int size = anchored_size(anchor, slot.border_min, slot.border_max, preferred, room);
    int offset = anchored_offset(anchor, slot.border_min, slot.border_max, size, room);
    if (horizontal)
        set_x_width(*slot.child, cursor + offset, size);
    else
        set_y_height(*slot.child, cursor + offset, size);
}

// Spreads `grow` over the children that are still below their preference, pass after pass:
// each pass deals the amount out evenly (the running total keeps the rounding fair, so the
// shares add up to exactly the amount), and what a child cannot take because it reached its
// preference is dealt out again among the others in the next pass.
void spread(std::vector<Slot>& slots, int grow)
{
    int growing = 0;
    for (Slot& slot : slots) {
        slot.growing = slot.preferred != slot.minimum;
        growing += slot.growing ? 1 : 0;
    }
    while (grow > 0 && growing > 0) {
        int excess = 0;
        int64_t total = 0;
        int next_growing = 0;
        for (Slot& slot : slots) {
            if (!slot.growing)
                continue;
            int share = floor_div(total + grow, growing) - floor_div(total, growing);
            total += grow;
            int room = slot.preferred - slot.size;
            if (share < room) {
                slot.size += share;
                ++next_growing;
            } else {
                slot.size = slot.preferred;
                excess += share - room;
                slot.growing = false;
            }
        }
        grow = excess;
        growing = next_growing;
    }
}

}

// --- The measure. ------------------------------------------------------------------------------

void measure_table_axis(Node& table, Measure& measure, Axis axis)
{
    const bool horizontal = axis == Axis::Horizontal;
    // The design size raises only the preference: a table may still be squeezed below it.
    int design = horizontal ? table.design_size().x : table.design_size().y;
    measure.preferred = std::max(measure.preferred, design);
    int sum = 0;
    int slack = 0;
    for (Node* child : table.children()) {
        if (!child->visible())
            continue;
        const Measure& own = horizontal ? child->horizontal_measure() : child->vertical_measure();
        Anchor anchor = horizontal ? child->anchor_x() : child->anchor_y();
        int border_min = horizontal ? child->border_min().x : child->border_min().y;
        int border_max = horizontal ? child->border_max().x : child->border_max().y;
        sum += anchored_contribution(anchor, border_min, border_max, own.preferred);
        slack += own.preferred - own.minimum;
    }
    measure.preferred = std::max(measure.preferred, sum);
    measure.minimum = std::max(measure.minimum, sum - slack);
}

// --- The layout. -------------------------------------------------------------------------------

void layout_table_axis(Node& table, const std::vector<int>& ratios, Axis axis)
{
    const bool horizontal = axis == Axis::Horizontal;
    std::vector<Slot> slots;
    int64_t sum_preferred = 0;
    int64_t sum_minimum = 0;
    int borders = 0;
    int ratio_count = 0;
    const auto& children = table.children();
    for (size_t i = 0; i < children.size(); ++i) {
        Node* child = children[i];
        if (!child->visible())
            continue;
        const Measure& own = horizontal ? child->horizontal_measure() : child->vertical_measure();
        Slot slot { child, own.preferred, own.minimum, horizontal ? child->border_min().x : child->border_min().y,
            horizontal ? child->border_max().x : child->border_max().y, i < ratios.size() ? ratios[i] : 0 };
        sum_preferred += slot.preferred;
        sum_minimum += slot.minimum;
        borders += slot.border_min + slot.border_max;
        ratio_count += slot.ratio > 0 ? 1 : 0;
        slots.push_back(slot);
    }
    const int start = horizontal ? table.position().x : table.position().y;
    const int length = (horizontal ? table.size().width : table.size().height) - borders;

    if (length <= 0) {
        for (const Slot& slot : slots) {
            if (horizontal)
                set_x_width(*slot.child, start, 0);
            else
                set_y_height(*slot.child, start, 0);
        }
        return;
    }

    int cursor = start;
    if (sum_minimum < length) {
        // Everyone gets the minimum; then the room up to the preferences is spread, and what
        // is left beyond them (extra) goes to the ratio children.
        for (Slot& slot : slots)
            slot.size = slot.minimum;
        int grow = static_cast<int>(std::min<int64_t>(sum_preferred, length) - sum_minimum);
        int extra = sum_preferred < length ? static_cast<int>(length - sum_preferred) : 0;
        spread(slots, grow);
        // The extra is divided by the number of ratio children, not by the sum of the
        // ratios: ratios 2 and 1 hand out the whole extra and half of it again.
        int64_t ratios_before = 0;
        for (const Slot& slot : slots) {
            int size = slot.size;
            if (slot.ratio > 0) {
                int64_t ratios_after = ratios_before + slot.ratio;
                size += floor_div(extra * ratios_after, ratio_count) - floor_div(extra * ratios_before, ratio_count);
                ratios_before = ratios_after;
            }
            int room = size + slot.border_min + slot.border_max;
            place(slot, cursor, size, room, axis);
            cursor += room;
        }
        return;
    }

    // The minimums do not fit: every child gets its share of the length in proportion to its
    // minimum, cut at running totals so that the shares add up to the length.
    int64_t running = 0;
    for (const Slot& slot : slots) {
        int from = static_cast<int>(length * running / sum_minimum);
        running += slot.minimum;
        int to = static_cast<int>(length * running / sum_minimum);
        int room = to - from + slot.border_min + slot.border_max;
        place(slot, cursor, to - from, room, axis);
        cursor += room;
    }
}

// --- Ratios. -----------------------------------------------------------------------------------

void TableRatios::insert(int index, int ratio)
{
    index = std::clamp(index, 0, static_cast<int>(m_ratios.size()));
    m_ratios.insert(m_ratios.begin() + index, ratio);
}

void TableRatios::erase(int index)
{
    if (index >= 0 && index < static_cast<int>(m_ratios.size()))
        m_ratios.erase(m_ratios.begin() + index);
}
