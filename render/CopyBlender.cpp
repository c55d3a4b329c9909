#include "render/CopyBlender.h"

#include "render/RowKernels.h"

#include <cstring>

void CopyBlender::span(Pixel* dst, Pixel* dst_end, const Pixel* src, int, int) const
{
    if (dst_end <= dst)
        return;
    const size_t count = static_cast<size_t>(dst_end - dst);
    // A surface blitted onto itself may overlap its own rows.
    if (!separate(dst, static_cast<ptrdiff_t>(count), src, static_cast<ptrdiff_t>(count)))
        std::memmove(dst, src, count * sizeof(Pixel));
    else if (count >= 32768)
        // A block of many rows at once (a whole frame) is what the C library's block copy is
        // made for.
        std::memcpy(dst, src, count * sizeof(Pixel));
    else
        row_kernels().copy(dst, src, count);
}

void CopyBlender::span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const
{
    // Each source pixel twice (a picture on a dense display, a stretch by two): widened in
    // vectors, after a lone first pixel when the index starts odd.
    if (clamp_shift(shift) == 1 && count > 0 && start >= 0) {
        const Pixel* src = src_row + (start >> 1);
        if (separate(dst, count, src, (static_cast<ptrdiff_t>(count) + 1) / 2 + 1)) {
            if (start & 1) {
                *dst++ = *src++;
                --count;
            }
            row_kernels().copy_doubled(dst, src, static_cast<size_t>(count));
            return;
        }
    }
    BlenderOf<CopyBlender>::span_shifted(dst, src_row, start, count, shift, src_y);
}

void CopyBlender::span_scaled(Pixel* dst, Pixel* dst_end, const Pixel* src_row, int fx, int step, int src_y) const
{
    if (step != 512 && dst_end > dst) {
        row_kernels().copy_scaled(dst, src_row, static_cast<size_t>(dst_end - dst), fx, step);
        return;
    }
    BlenderOf<CopyBlender>::span_scaled(dst, dst_end, src_row, fx, step, src_y);
}
