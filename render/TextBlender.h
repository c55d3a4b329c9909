#pragma once
// Writes drawn text back onto a surface: op(d, s) = s when s equals d, else s | SOLID_BIT.
// Every pixel the text changed becomes solid, so text survives the alpha blenders when the
// target is a node cache; pixels the text left alone go back unchanged.

#include "render/Blender.h"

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
