#pragma once
// Translucency without an alpha channel. A source pixel is KEY_COLOR (empty: the destination
// stays), solid (SOLID_BIT set: copied unchanged) or see-through (SOLID_BIT clear: the
// blender's level adds a share of the background to it):
//
//   level 0: s                                  (as KeyBlender)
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

#include <memory>

template<int Level>
class AlphaLevelBlender final : public BlenderOf<AlphaLevelBlender<Level>> {
public:
    static Pixel op(Pixel d, Pixel s)
    {
        if (s == KEY_COLOR)
            return d;
        if (s & SOLID_BIT)
            return s;
        if constexpr (Level == 0) {
            return s;
        } else if constexpr (Level == 1) {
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
