#pragma once
// The main axis of the table nodes ("htable": x, "vtable": y), shared by both: the visible
// children share the table's length by their preferred and minimum sizes, and what is left
// over beyond every preference goes to the children with a "table_ratio". Hidden children get
// no space and are not moved. The cross axis is the base layout of any node.

#include "render/Geometry.h"
#include "skin/Layout.h"

#include <vector>

class Node;

// The table's measure on its main axis: its preference is at least the sum of what the
// visible children prefer, its minimum what they need when each gives up its slack.
void measure_table_axis(Node& table, Measure& measure, Axis axis);

// Places the visible children along the main axis; `ratios` holds each child's "table_ratio",
// in child order.
void layout_table_axis(Node& table, const std::vector<int>& ratios, Axis axis);

// Keeps the ratio list of a table in step with its children.
class TableRatios {
public:
    void insert(int index, int ratio);
    void erase(int index);
    const std::vector<int>& values() const { return m_ratios; }

private:
    std::vector<int> m_ratios;
};
