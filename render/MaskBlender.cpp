/*
 * Blends picture rows through a second picture whose pixels supply the opacity. Each span method
 * fetches the mask row for src_y once, then indexes it with the same source column as the picture,
 * so the mask is scaled, shifted and tiled together with it.
 */
#include "render/MaskBlender.h"

MaskBlender::MaskBlender(SkinPicture mask)
    : m_mask(std::move(mask))
{
}

void MaskBlender::span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const
{
    const Row mask(m_mask.picture->store(), src_y);
    for (int x = src_x; dst < dst_end; ++dst, ++src, ++x)
        *dst = blend(*dst, *src, mask.opacity(x));
}

void MaskBlender::span_scaled(Pixel* dst, Pixel* dst_end, const Pixel* src_row, int fx, int step, int src_y) const
{
    const Row mask(m_mask.picture->store(), src_y);
    // fx is a source column with 10 fraction bits: 1536 is 1.5 and reads column 1.
    for (; dst < dst_end; ++dst, fx += step)
        *dst = blend(*dst, src_row[fx >> 10], mask.opacity(fx >> 10));
}

void MaskBlender::span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const
{
    const Row mask(m_mask.picture->store(), src_y);
    shift = clamp_shift(shift);
    for (int i = 0; i < count; ++i) {
        int x = (start + i) >> shift;
        dst[i] = blend(dst[i], src_row[x], mask.opacity(x));
    }
}

void MaskBlender::span_wrapped(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int wrap_from,
    int wrap_to, int src_y) const
{
    const Row mask(m_mask.picture->store(), src_y);
    shift = clamp_shift(shift);
    int a = start;
    for (int i = 0; i < count; ++i) {
        int x = a >> shift;
        dst[i] = blend(dst[i], src_row[x], mask.opacity(x));
        // Wrapping happens in scaled units, before the shift: with wrap_from 2, wrap_to 6 and
        // shift 1, a goes 4, 5, 2 and the column 2, 2, 1. Only equality wraps, so a start at or
        // past wrap_to simply runs on.
        a = a + 1 == wrap_to ? wrap_from : a + 1;
    }
}

std::unique_ptr<Blender> MaskBlender::clone() const
{
    return std::make_unique<MaskBlender>(m_mask);
}
