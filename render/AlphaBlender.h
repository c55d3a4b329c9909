#pragma once
// Translucency without an alpha channel. A source pixel is KEY_COLOR (empty: the destination
// stays), solid (SOLID_BIT set: copied unchanged) or see-through (SOLID_BIT clear: the
// blender's level adds a share of the background to it):
//
//   level 0: s                                  (the key blender itself is level 0's)
//   level 1: s + quarter of d                   (s + ((d & 0xE79F) >> 2))
//   level 2: s + half of d                      (s + ((d & 0xF7DF) >> 1))
//   level 3: s + three quarters of d            (s + h + ((h & 0xF7DF) >> 1)), h = (d & 0xF7DF) >> 1
//   level 4: d                                  (see-through pixels are hidden)
//
// The masks clear the low bits of each channel before the shift, so that no channel lends a
// bit to its neighbour. Picture files are prepared so that the sum does not overflow.
//
// There are five shared immutable level blenders; alpha_blender hands out small forwarders to
// them, which their holders own and delete like any other blender.

#include "render/Blender.h"

#include <cstddef>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
// Eight pixels of op(d, s) at once: the see-through sum of the level in every lane (16-bit
// lanes wrap like the & 0xFFFF of the formula), then the solid and empty pixels put back.
template<int Level>
inline __m128i alpha_level_lanes(__m128i d, __m128i s)
{
    const __m128i key = _mm_set1_epi16(static_cast<short>(KEY_COLOR));
    const __m128i solid_bit = _mm_set1_epi16(static_cast<short>(SOLID_BIT));
    __m128i see_through;
    if constexpr (Level == 1) {
        see_through = _mm_add_epi16(s, _mm_srli_epi16(_mm_and_si128(d, _mm_set1_epi16(static_cast<short>(0xE79F))), 2));
    } else if constexpr (Level == 2) {
        see_through = _mm_add_epi16(s, _mm_srli_epi16(_mm_and_si128(d, _mm_set1_epi16(static_cast<short>(0xF7DF))), 1));
    } else if constexpr (Level == 3) {
        const __m128i mask = _mm_set1_epi16(static_cast<short>(0xF7DF));
        __m128i h = _mm_srli_epi16(_mm_and_si128(d, mask), 1);
        see_through = _mm_add_epi16(_mm_add_epi16(s, h), _mm_srli_epi16(_mm_and_si128(h, mask), 1));
    } else {
        see_through = d;
    }
    __m128i solid = _mm_cmpeq_epi16(_mm_and_si128(s, solid_bit), solid_bit);
    __m128i result = _mm_or_si128(_mm_and_si128(solid, s), _mm_andnot_si128(solid, see_through));
    __m128i empty = _mm_cmpeq_epi16(s, key);
    return _mm_or_si128(_mm_and_si128(empty, d), _mm_andnot_si128(empty, result));
}
#endif

// Levels 1 to 4; what level 0 gives is the key blender's result.
template<int Level>
class AlphaLevelBlender final : public BlenderOf<AlphaLevelBlender<Level>> {
    static_assert(Level >= 1 && Level <= 4, "level 0 is the key blender");

public:
    // Picture nodes and node caches draw through these, eight pixels per step.
#if defined(__SSE2__)
    static __m128i lanes(__m128i d, __m128i s) { return alpha_level_lanes<Level>(d, s); }
#endif

    static Pixel op(Pixel d, Pixel s)
    {
        if (s == KEY_COLOR)
            return d;
        if (s & SOLID_BIT)
            return s;
        if constexpr (Level == 1) {
            return static_cast<Pixel>(s + ((d & 0xE79F) >> 2));
        } else if constexpr (Level == 2) {
            return static_cast<Pixel>(s + ((d & 0xF7DF) >> 1));
        } else if constexpr (Level == 3) {
            unsigned h = (d & 0xF7DFu) >> 1;
            return static_cast<Pixel>(s + h + ((h & 0xF7DFu) >> 1));
        } else {
            return d;
        }
    }
};

// The level of an alpha value: alpha / 64 truncated, 0 for negative alpha, 4 from 256 up.
int alpha_level(int alpha);

// The shared immutable blender of a level 0-4.
const Blender& alpha_level_blender(int level);

// Forwards every span operation to one shared level blender.
class AlphaBlender final : public Blender {
public:
    explicit AlphaBlender(int level);

    int level() const { return m_level; }

    void span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const override;
    void span_scaled(Pixel* dst, Pixel* dst_end, const Pixel* src_row, int fx, int step, int src_y) const override;
    void span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const override;
    void span_wrapped(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int wrap_from, int wrap_to,
        int src_y) const override;
    std::unique_ptr<Blender> clone() const override;

private:
    int m_level;
    const Blender* m_target;
};

// A new blender for the level of `alpha`.
std::unique_ptr<Blender> alpha_blender(int alpha);
