#pragma once
// The htable node (type "htable"): its visible children side by side in a row, sharing the
// table's length by their preferred and minimum sizes and their "table_ratio" (TableLayout).

#include "skin/Node.h"
#include "skin/TableLayout.h"

class HTableWidget : public Node {
public:
    void add_child(std::unique_ptr<Node> child, int index, Properties& properties, const SkinNode* record,
        StringView type) override;
    void remove_child(Node* child, int index) override;
    // Showing or hiding a child changes who shares the length.
    void on_child_changed() override;
    void measure_horizontal(Measure& measure) override;
    void layout_horizontal() override;

    const std::vector<int>& ratios() const { return m_ratios.values(); }

private:
    TableRatios m_ratios;
};
