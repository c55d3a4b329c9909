#include "skin/ImageWidget.h"

#include "render/AlphaBlender.h"
#include "render/CopyBlender.h"
#include "skin/Properties.h"

#include <algorithm>

namespace {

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
    m_source = properties.get_picture(record, u"src", SkinPicture());
    m_mask = properties.get_picture(record, u"mask", SkinPicture());
    // A mask only makes sense pixel for pixel: one of another size is ignored and the plain
    // alpha level applies instead.
    if (!m_mask.is_default() && m_source.picture->size() == m_mask.picture->size()) {
        m_blender = std::make_unique<MaskBlender>(m_mask);
    } else {
        int alpha = properties.get_integer(record, u"alpha", -1);
        if (alpha != -1)
            m_blender = alpha_blender(alpha);
    }
    m_grow = properties.get_integer(record, u"grow", 0) != 0;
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

// --- The mask blender. -------------------------------------------------------------------------

MaskBlender::MaskBlender(SkinPicture mask)
    : m_mask(std::move(mask))
{
}

Pixel MaskBlender::blend(Pixel d, Pixel s, int m)
{
    if (m <= 0)
        return d;
    if (m >= 31)
        return s;
    // Each channel on its own: t + (s - t) * m / 32, the division an arithmetic shift, so a
    // channel never leaves the range between target and source and never reaches into its
    // neighbour.
    auto channel = [&](int shift, int mask) {
        int t = (d >> shift) & mask;
        int v = (s >> shift) & mask;
        return (t + (((v - t) * m) >> 5)) << shift;
    };
    return static_cast<Pixel>(channel(11, 0x1F) | channel(5, 0x3F) | channel(0, 0x1F));
}

int MaskBlender::opacity(int x, int y) const
{
    const PixelBuffer& store = m_mask.picture->store();
    if (x < 0 || y < 0 || x >= store.width() || y >= store.height())
        return 31;
    return store.at(x, y) & 0x1F;
}

void MaskBlender::span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const
{
    for (int x = src_x; dst < dst_end; ++dst, ++src, ++x)
        *dst = blend(*dst, *src, opacity(x, src_y));
}

void MaskBlender::span_scaled(Pixel* dst, Pixel* dst_end, const Pixel* src_row, int fx, int step, int src_y) const
{
    for (; dst < dst_end; ++dst, fx += step)
        *dst = blend(*dst, src_row[fx >> 10], opacity(fx >> 10, src_y));
}

void MaskBlender::span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const
{
    shift = clamp_shift(shift);
    for (int i = 0; i < count; ++i) {
        int x = (start + i) >> shift;
        dst[i] = blend(dst[i], src_row[x], opacity(x, src_y));
    }
}

void MaskBlender::span_wrapped(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int wrap_from,
    int wrap_to, int src_y) const
{
    shift = clamp_shift(shift);
    int a = start;
    for (int i = 0; i < count; ++i) {
        int x = a >> shift;
        dst[i] = blend(dst[i], src_row[x], opacity(x, src_y));
        a = a + 1 == wrap_to ? wrap_from : a + 1;
    }
}

std::unique_ptr<Blender> MaskBlender::clone() const
{
    return std::make_unique<MaskBlender>(m_mask);
}
