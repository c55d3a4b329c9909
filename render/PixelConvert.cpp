/*
 * Widens a row of RGB565 pixels to 32-bit XRGB, eight at a time with SSE2 and one at a time for
 * the rest.
 */
#include "render/PixelConvert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void convert_row_to_xrgb8888(uint32_t* dst, const Pixel* src, size_t count)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i low5 = _mm_set1_epi16(31), low6 = _mm_set1_epi16(63), top = _mm_set1_epi16(static_cast<short>(0xFF00));
    for (; i + 8 <= count; i += 8) {
        // Unaligned loads and stores, so neither row needs 16-byte alignment.
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i r = _mm_srli_epi16(p, 11);
        const __m128i g = _mm_and_si128(_mm_srli_epi16(p, 5), low6);
        const __m128i b = _mm_and_si128(p, low5);
        // Repeating the top bits in the low ones stretches each channel to the full range: red 31
        // becomes 248 | 7 = 255, and 0 stays 0.
        const __m128i r8 = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        const __m128i g8 = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
        const __m128i b8 = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
        const __m128i green_blue = _mm_or_si128(_mm_slli_epi16(g8, 8), b8);
        const __m128i alpha_red = _mm_or_si128(top, r8);
        // Interleaving puts green and blue in the low half of each word and 0xFF and red in the
        // high half, giving 0xFFRRGGBB.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi16(green_blue, alpha_red));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_unpackhi_epi16(green_blue, alpha_red));
    }
#endif
    for (; i < count; ++i)
        dst[i] = to_xrgb8888(src[i]);
}
