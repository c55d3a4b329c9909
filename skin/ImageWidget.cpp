/*
 * Draws a picture piece over the node through a blender chosen at load: a mask of equal size, else
 * an alpha level, else a plain copy. The picture is drawn before the children and so lies under
 * them. With grow set, the piece's extent raises the sizes the base measures, which is why a new
 * picture then needs a new layout.
 */
#include "skin/ImageWidget.h"

#include "render/AlphaBlender.h"
#include "render/CopyBlender.h"
#include "render/MaskBlender.h"
#include "skin/Properties.h"
#include "skin/SkinVocabulary.h"

#include <algorithm>

namespace attribute = skin_vocabulary::attribute;

namespace {

// Compares the points, shift and flag as well as the bitmap, so that another piece of the same
// bitmap still counts as a change.
bool same_picture(const SkinPicture& a, const SkinPicture& b)
{
    return a.picture == b.picture && a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.shift == b.shift
        && a.flag == b.flag;
}

}

// --- The picture node. -------------------------------------------------------------------------

void ImageWidget::load(Properties& properties, const SkinNode* record)
{
    Node::load(properties, record);
    m_source = properties.get_picture(record, attribute::src, SkinPicture());
    m_mask = properties.get_picture(record, attribute::mask, SkinPicture());
    // A mask only makes sense pixel for pixel: one of another size is ignored and the plain
    // alpha level applies instead.
    if (!m_mask.is_default() && m_source.picture->size() == m_mask.picture->size()) {
        m_blender = std::make_unique<MaskBlender>(m_mask);
    } else {
        // An alpha of -1, also the default, creates no blender, and draw then falls back to
        // CopyBlender.
        int alpha = properties.get_integer(record, attribute::alpha, -1);
        if (alpha != -1)
            m_blender = alpha_blender(alpha);
    }
    m_grow = properties.get_integer(record, attribute::grow, 0) != 0;
}

void ImageWidget::set_picture(const SkinPicture& picture)
{
    if (same_picture(picture, m_source))
        return;
    m_source = picture;
    if (m_grow)
        invalidate_layout();
    invalidate();
}

void ImageWidget::draw(RenderSurface& surface, Point offset)
{
    if (m_blender)
        m_source.draw(surface, offset, size(), *m_blender);
    else
        m_source.draw(surface, offset, size(), CopyBlender());
    Node::draw(surface, offset);
}

void ImageWidget::measure_horizontal(Measure& measure)
{
    Node::measure_horizontal(measure);
    if (m_grow) {
        // The width runs from point a to point d and only ever raises the measure: a piece from x
        // 10 to 42 asks for 32, so a preferred width of 20 becomes 32 while one of 50 stays.
        int width = m_source.d.x - m_source.a.x;
        measure.preferred = std::max(measure.preferred, width);
        measure.minimum = std::max(measure.minimum, width);
    }
}

void ImageWidget::measure_vertical(Measure& measure)
{
    Node::measure_vertical(measure);
    if (m_grow) {
        int height = m_source.d.y - m_source.a.y;
        measure.preferred = std::max(measure.preferred, height);
        measure.minimum = std::max(measure.minimum, height);
    }
}
