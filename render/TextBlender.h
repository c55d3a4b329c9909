#pragma once
// Writes drawn text back onto a surface: op(d, s) = s when s equals d, else s | SOLID_BIT.
// Every pixel the text changed becomes solid, so text survives the alpha blenders when the
// target is a node cache; pixels the text left alone go back unchanged.
//
// Also the blend of a glyph's coverage: each channel of the background moves toward the text
// colour by coverage / 255, rounded; coverage 0 keeps the pixel, 255 gives the colour.

#include "render/Blender.h"

#include <cstdint>

class TextBlender final : public BlenderOf<TextBlender> {
public:
    static Pixel op(Pixel d, Pixel s) { return s == d ? s : static_cast<Pixel>(s | SOLID_BIT); }
#if defined(__SSE2__)
    static __m128i lanes(__m128i d, __m128i s)
    {
        __m128i same = _mm_cmpeq_epi16(s, d);
        return _mm_or_si128(s, _mm_andnot_si128(same, _mm_set1_epi16(static_cast<short>(SOLID_BIT))));
    }
#endif
};

// One pixel of coverage c over d in colour s: per channel (d (255 - c) + s c + 127) / 255.
inline Pixel blend_coverage(Pixel d, Pixel s, unsigned c)
{
    auto mix = [c](unsigned dc, unsigned sc) { return (dc * (255 - c) + sc * c + 127) / 255; };
    return static_cast<Pixel>(mix(d >> 11, s >> 11) << 11 | mix((d >> 5) & 63, (s >> 5) & 63) << 5 | mix(d & 31, s & 31));
}

// Blends `count` coverage values over a row in `color`, eight pixels per step where the machine
// has SSE2. With mark_changed, every pixel that changes also becomes solid, as TextBlender
// would make it written back from a copy. `row_room` pixels from `row` and `coverage_room`
// bytes from `coverage` (each at least count) may be read; the last pixels of a run take one
// more vector step when eight of each can be read, the lanes past the run given no coverage,
// so that they are written back as they were.
void blend_coverage_run(Pixel* row, const uint8_t* coverage, int count, Pixel color, bool mark_changed,
    int row_room = 0, int coverage_room = 0);
