#include "render/CopyBlender.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Copies a row that does not overlap its source. Rows are about a kilobyte: too short for the
// C library's block-copy instructions, and its vector loop slows down badly when source and
// destination sit at the same offset within a page (which separately allocated frames do).
// Aligning the stores and moving a cache line per turn keeps the copy at the speed of one big
// memcpy of the frame.
void copy_row(Pixel* dst, const Pixel* src, size_t count)
{
#if defined(__SSE2__)
    while ((reinterpret_cast<uintptr_t>(dst) & 15) && count) {
        *dst++ = *src++;
        --count;
    }
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m128i* s = reinterpret_cast<const __m128i*>(src + i);
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        __m128i x0 = _mm_loadu_si128(s), x1 = _mm_loadu_si128(s + 1);
        __m128i x2 = _mm_loadu_si128(s + 2), x3 = _mm_loadu_si128(s + 3);
        _mm_store_si128(d, x0);
        _mm_store_si128(d + 1, x1);
        _mm_store_si128(d + 2, x2);
        _mm_store_si128(d + 3, x3);
    }
    if (i < count)
        std::memcpy(dst + i, src + i, (count - i) * sizeof(Pixel));
#else
    std::memcpy(dst, src, count * sizeof(Pixel));
#endif
}

}

void CopyBlender::span(Pixel* dst, Pixel* dst_end, const Pixel* src, int, int) const
{
    if (dst_end <= dst)
        return;
    const size_t count = static_cast<size_t>(dst_end - dst);
    // A surface blitted onto itself may overlap its own rows.
    if (src < dst_end && dst < src + count)
        std::memmove(dst, src, count * sizeof(Pixel));
    else
        copy_row(dst, src, count);
}
