#include "render/CopyBlender.h"

#include "render/RowKernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    if (step != 512) {
        const ptrdiff_t count = dst_end - dst;
        ptrdiff_t i = 0;
        for (; i + 8 <= count; i += 8, fx += 8 * step) {
            __m128i v = _mm_cvtsi32_si128(src_row[fx >> 10]);
            v = _mm_insert_epi16(v, src_row[(fx + step) >> 10], 1);
            v = _mm_insert_epi16(v, src_row[(fx + 2 * step) >> 10], 2);
            v = _mm_insert_epi16(v, src_row[(fx + 3 * step) >> 10], 3);
            v = _mm_insert_epi16(v, src_row[(fx + 4 * step) >> 10], 4);
            v = _mm_insert_epi16(v, src_row[(fx + 5 * step) >> 10], 5);
            v = _mm_insert_epi16(v, src_row[(fx + 6 * step) >> 10], 6);
            v = _mm_insert_epi16(v, src_row[(fx + 7 * step) >> 10], 7);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
        }
        for (; i < count; ++i, fx += step)
            dst[i] = src_row[fx >> 10];
        return;
    }
#endif
    BlenderOf<CopyBlender>::span_scaled(dst, dst_end, src_row, fx, step, src_y);
}
