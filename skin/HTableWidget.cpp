/*
 * Lays children out in a row by handing the shared table code the horizontal axis. The ratio list
 * runs parallel to the children, so an insertion or removal must change both at the same index.
 */
#include "skin/HTableWidget.h"

#include "skin/Properties.h"
#include "skin/SkinVocabulary.h"

namespace attribute = skin_vocabulary::attribute;

void HTableWidget::add_child(std::unique_ptr<Node> child, int index, Properties& properties, const SkinNode* record,
    StringView type)
{
    // A child without a record gets ratio 0, as does one whose record lacks the attribute.
    m_ratios.insert(index, record ? properties.get_integer(record, attribute::table_ratio, 0) : 0);
    Node::add_child(std::move(child), index, properties, record, type);
}

void HTableWidget::remove_child(Node* child, int)
{
    // Looked up again, so that the ratio list loses the entry of this very child.
    int found = child_index(child);
    if (found < 0)
        return;
    m_ratios.erase(found);
    Node::remove_child(child, found);
}

void HTableWidget::on_child_changed()
{
    invalidate_layout();
}

void HTableWidget::measure_horizontal(Measure& measure)
{
    measure_table_axis(*this, measure, Axis::Horizontal);
}

void HTableWidget::layout_horizontal()
{
    layout_table_axis(*this, m_ratios.values(), Axis::Horizontal);
}
