#include "render/KeyBlender.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void KeyBlender::span(Pixel* dst, Pixel* dst_end, const Pixel* src, int, int) const
{
    ptrdiff_t count = dst_end - dst;
    ptrdiff_t i = 0;
#if defined(__SSE2__)
    // A surface blitted onto itself may overlap its own rows; only separate rows go eight at a
    // time, since a vector step reads eight source pixels before writing any.
    if (src + count <= dst || dst + count <= src) {
        const __m128i key = _mm_set1_epi16(static_cast<short>(KEY_COLOR));
        for (; i + 8 <= count; i += 8) {
            __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
            __m128i empty = _mm_cmpeq_epi16(s, key);
            __m128i mixed = _mm_or_si128(_mm_and_si128(empty, d), _mm_andnot_si128(empty, s));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), mixed);
        }
    }
#endif
    for (; i < count; ++i)
        dst[i] = op(dst[i], src[i]);
}
