/*
 * Copies rows except where the source is KEY_COLOR, using the shared row kernels when target and
 * source memory are separate and the pixel loops of BlenderOf otherwise.
 */
#include "render/KeyBlender.h"

#include "render/RowKernels.h"

void KeyBlender::span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const
{
    const ptrdiff_t count = dst_end - dst;
    // Separate rows only: a row blitted onto itself goes pixel by pixel, reading what it wrote.
    if (count > 0 && separate(dst, count, src, count)) {
        row_kernels().key(dst, src, static_cast<size_t>(count));
        return;
    }
    BlenderOf<KeyBlender>::span(dst, dst_end, src, src_x, src_y);
}

void KeyBlender::span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const
{
    if (clamp_shift(shift) == 1 && count > 0 && start >= 0) {
        const Pixel* src = src_row + (start >> 1);
        // The source extent is an upper bound that allows for an odd start: start 1 with count 4
        // reads columns 0, 1, 1, 2, which is three pixels, and (4 + 1) / 2 + 1 = 3.
        if (separate(dst, count, src, (static_cast<ptrdiff_t>(count) + 1) / 2 + 1)) {
            // An odd start falls on the second copy of a source pixel; drawing it alone lets the
            // kernel begin on a whole pair.
            if (start & 1) {
                *dst = op(*dst, *src);
                ++dst;
                ++src;
                --count;
            }
            row_kernels().key_doubled(dst, src, static_cast<size_t>(count));
            return;
        }
    }
    BlenderOf<KeyBlender>::span_shifted(dst, src_row, start, count, shift, src_y);
}
