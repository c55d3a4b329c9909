#include "skin/ColorWidget.h"

#include "skin/Properties.h"
#include "skin/SkinVocabulary.h"

namespace attribute = skin_vocabulary::attribute;

void ColorWidget::load(Properties& properties, const SkinNode* record)
{
    Node::load(properties, record);
    m_color = properties.get_color(record, attribute::color, Color { 0, 0, 0, 255 });
}

void ColorWidget::set_color(Color color)
{
    if (color == m_color)
        return;
    m_color = color;
    invalidate();
}

void ColorWidget::draw(RenderSurface& surface, Point offset)
{
    surface.fill_color(offset, size(), m_color);
    // A colour panel may hold children (a frame drawn over it, a label).
    Node::draw(surface, offset);
}
