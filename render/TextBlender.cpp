#include "render/TextBlender.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// The colour's channels times the coverage, and the background's times the rest, rounded and
// divided by 255 in 16-bit lanes: every sum is at most 63 x 255 + 127, and below 65535
// (x + 1 + (x >> 8)) >> 8 is exactly x / 255.
struct CoverageLanes {
    __m128i r, g, b;
    __m128i solid;

    explicit CoverageLanes(Pixel color)
        : r(_mm_set1_epi16(static_cast<short>(color >> 11)))
        , g(_mm_set1_epi16(static_cast<short>((color >> 5) & 63)))
        , b(_mm_set1_epi16(static_cast<short>(color & 31)))
        , solid(_mm_set1_epi16(static_cast<short>(SOLID_BIT)))
    {
    }

    static __m128i divide_255(__m128i x)
    {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
    }

    __m128i blend(__m128i d, __m128i c, bool mark_changed) const
    {
        const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), c);
        const __m128i half = _mm_set1_epi16(127);
        auto mix = [&](__m128i dc, __m128i sc) {
            return divide_255(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(dc, rest), _mm_mullo_epi16(sc, c)), half));
        };
        const __m128i dr = _mm_srli_epi16(d, 11);
        const __m128i dg = _mm_and_si128(_mm_srli_epi16(d, 5), _mm_set1_epi16(63));
        const __m128i db = _mm_and_si128(d, _mm_set1_epi16(31));
        __m128i n = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(mix(dr, r), 11), _mm_slli_epi16(mix(dg, g), 5)), mix(db, b));
        if (mark_changed)
            n = _mm_or_si128(n, _mm_andnot_si128(_mm_cmpeq_epi16(n, d), solid));
        return n;
    }
};
#endif

}

void blend_coverage_run(Pixel* row, const uint8_t* coverage, int count, Pixel color, bool mark_changed, int row_room,
    int coverage_room)
{
    int i = 0;
#if defined(__SSE2__)
    const CoverageLanes lanes(color);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= count; i += 8) {
        const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage + i)), zero);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), lanes.blend(d, c, mark_changed));
    }
    if (i < count && row_room - i >= 8 && coverage_room - i >= 8) {
        // Coverage 0 in the lanes past the run keeps those pixels exactly as they were.
        alignas(16) static const uint8_t keep[16] = { 255, 255, 255, 255, 255, 255, 255, 255 };
        const __m128i inside = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep + 8 - (count - i)));
        const __m128i bytes = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage + i)), inside);
        const __m128i c = _mm_unpacklo_epi8(bytes, zero);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), lanes.blend(d, c, mark_changed));
        return;
    }
#endif
    // The last few pixels one at a time (glyph rows are often shorter than eight).
    for (; i < count; ++i) {
        if (coverage[i]) {
            const Pixel n = blend_coverage(row[i], color, coverage[i]);
            row[i] = mark_changed ? TextBlender::op(row[i], n) : n;
        }
    }
}
