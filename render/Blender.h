#pragma once
// The span operators that combine a source row with a destination row. A rectangle operation
// clips once and then calls its blender once per row; all pixel arithmetic lives in the
// blenders, so a new effect is a new blender and never a new loop.
//
// Every concrete blender is one combine function op(d, s) -> new destination pixel; the
// template BlenderOf applies it in the same way in all four span forms.

#include "render/Color.h"

#include <cstddef>
#include <memory>

class Blender {
public:
    virtual ~Blender() = default;

    // Combines each destination pixel of [dst, dst_end) with the next source pixel. The source
    // coordinates of the first pixel are passed along for blenders that would want them.
    virtual void span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const = 0;

    // The source of each destination pixel is src_row[fx >> 10]; fx advances by step after
    // each pixel (fixed point with 10 fraction bits).
    virtual void span_scaled(Pixel* dst, Pixel* dst_end, const Pixel* src_row, int fx, int step, int src_y) const = 0;

    // dst[i] is combined with src_row[(start + i) >> shift] for i in [0, count).
    virtual void span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const = 0;

    // As span_shifted, but the unscaled index a runs from start and jumps back to wrap_from
    // whenever a + 1 reaches wrap_to: the tiled middle of a nine-part picture.
    virtual void span_wrapped(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int wrap_from,
        int wrap_to, int src_y) const = 0;

    virtual std::unique_ptr<Blender> clone() const = 0;
};

// Shift counts above 31 count as 31, so a hostile skin cannot ask for an undefined shift.
inline int clamp_shift(int shift) { return shift < 0 ? 0 : (shift > 31 ? 31 : shift); }

// Implements the four span forms of a blender whose combine function is Derived::op.
template<typename Derived>
class BlenderOf : public Blender {
public:
    void span(Pixel* dst, Pixel* dst_end, const Pixel* src, int, int) const override
    {
        for (; dst < dst_end; ++dst, ++src)
            *dst = Derived::op(*dst, *src);
    }

    void span_scaled(Pixel* dst, Pixel* dst_end, const Pixel* src_row, int fx, int step, int) const override
    {
        // Four pixels per turn, each index computed from the start, so that the loads do not
        // wait on one another.
        const ptrdiff_t count = dst_end - dst;
        ptrdiff_t i = 0;
        for (; i + 4 <= count; i += 4, fx += 4 * step) {
            Pixel s0 = src_row[fx >> 10];
            Pixel s1 = src_row[(fx + step) >> 10];
            Pixel s2 = src_row[(fx + 2 * step) >> 10];
            Pixel s3 = src_row[(fx + 3 * step) >> 10];
            dst[i] = Derived::op(dst[i], s0);
            dst[i + 1] = Derived::op(dst[i + 1], s1);
            dst[i + 2] = Derived::op(dst[i + 2], s2);
            dst[i + 3] = Derived::op(dst[i + 3], s3);
        }
        for (; i < count; ++i, fx += step)
            dst[i] = Derived::op(dst[i], src_row[fx >> 10]);
    }

    void span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const override
    {
        shift = clamp_shift(shift);
        if (shift == 0) {
            // The common case of a plain display goes through the straight row form.
            static_cast<const Derived*>(this)->span(dst, dst + count, src_row + start, start, src_y);
            return;
        }
        for (int i = 0; i < count; ++i)
            dst[i] = Derived::op(dst[i], src_row[(start + i) >> shift]);
    }

    void span_wrapped(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int wrap_from, int wrap_to,
        int src_y) const override
    {
        shift = clamp_shift(shift);
        const Derived& self = static_cast<const Derived&>(*this);
        // Runs from the index to the wrap point, each a straight shifted span; the result is
        // that of stepping pixel by pixel and jumping back to wrap_from at wrap_to. An index at
        // or past the wrap point runs on to the end.
        int a = start;
        while (count > 0) {
            int run = a < wrap_to && wrap_to - a < count ? wrap_to - a : count;
            self.span_shifted(dst, src_row, a, run, shift, src_y);
            dst += run;
            count -= run;
            a = wrap_from;
        }
    }

    std::unique_ptr<Blender> clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};
