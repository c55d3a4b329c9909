#pragma once
// Copies the source except its empty pixels: op(d, s) = d when s is KEY_COLOR, else s.

#include "render/Blender.h"

class KeyBlender final : public BlenderOf<KeyBlender> {
public:
    static Pixel op(Pixel d, Pixel s) { return s == KEY_COLOR ? d : s; }
#if defined(__SSE2__)
    // Every picture with transparent parts is drawn this way: a compare against the key picks
    // destination or source for each of eight pixels.
    static __m128i lanes(__m128i d, __m128i s)
    {
        __m128i empty = _mm_cmpeq_epi16(s, _mm_set1_epi16(static_cast<short>(KEY_COLOR)));
        return _mm_or_si128(_mm_and_si128(empty, d), _mm_andnot_si128(empty, s));
    }
#endif

    // The straight and the doubled row go through the shared row loops, sixteen pixels per
    // step where the processor has AVX2.
    void span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const override;
    void span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const override;
    bool joins_rows() const override { return true; }
};
