#pragma once
// The vtable node (type "vtable"): its visible children one below the other in a column, sharing the
// table's length by their preferred and minimum sizes and their "table_ratio" (TableLayout).

#include "skin/Node.h"
#include "skin/TableLayout.h"

class VTableWidget : public Node {
public:
    void add_child(std::unique_ptr<Node> child, int index, Properties& properties, const SkinNode* record,
        StringView type) override;
    void remove_child(Node* child, int index) override;
    // Showing or hiding a child changes who shares the length.
    void on_child_changed() override;
    void measure_vertical(Measure& measure) override;
    void layout_vertical() override;

    const std::vector<int>& ratios() const { return m_ratios.values(); }

private:
    TableRatios m_ratios;
};
