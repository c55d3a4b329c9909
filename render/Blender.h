#pragma once
// The span operators that combine a source row with a destination row. A rectangle operation
// clips once and then calls its blender once per row; all pixel arithmetic lives in the
// blenders, so a new effect is a new blender and never a new loop.
//
// Every concrete blender is one combine function op(d, s) -> new destination pixel; the
// template BlenderOf applies it in the same way in all four span forms.

#include "render/Color.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

    // True when what a span writes depends on the source alone (a copy): a row drawn from the
    // same source row as the one before is then that row again.
    virtual bool ignores_destination() const { return false; }

    // True when what a span writes at a pixel depends on that pixel and its source pixel
    // alone, never on where they lie: whole rows without padding may then go as one run.
    virtual bool joins_rows() const { return ignores_destination(); }
};

// Shift counts above 31 count as 31, so a hostile skin cannot ask for an undefined shift.
inline int clamp_shift(int shift) { return shift < 0 ? 0 : (shift > 31 ? 31 : shift); }

// Implements the four span forms of a blender whose combine function is Derived::op.
//
// A blender that also gives the combine function for eight pixels at once, as
// Derived::lanes(d, s) on eight 16-bit lanes, takes eight pixels per step in every form: the
// straight row, the doubled row of a dense display (shift 1, and a stretch by exactly two) and
// the tiled middle built on them. Each lane must be op of its own pair, so the vector and
// pixel-by-pixel paths give the same pixels; the last few pixels of a row go through the same
// lanes from a small copy.
template<typename Derived>
class BlenderOf : public Blender {
public:
    void span(Pixel* dst, Pixel* dst_end, const Pixel* src, int, int) const override
    {
        const ptrdiff_t count = dst_end - dst;
        ptrdiff_t i = 0;
#if defined(__SSE2__)
        if constexpr (has_lanes()) {
            // A surface blitted onto itself may overlap its own rows; only separate rows go
            // eight at a time, since a vector step reads eight source pixels before writing any.
            if (count > 0 && separate(dst, count, src, count)) {
                for (; i + 8 <= count; i += 8)
                    store(dst + i, Derived::lanes(load(dst + i), load(src + i)));
                if (i < count)
                    lanes_tail(dst + i, src + i, count - i);
                return;
            }
        }
#endif
        for (; i < count; ++i)
            dst[i] = Derived::op(dst[i], src[i]);
    }

    void span_scaled(Pixel* dst, Pixel* dst_end, const Pixel* src_row, int fx, int step, int src_y) const override
    {
        // A stretch by exactly two reads source (fx + 512 i) >> 10, which is ((fx >> 9) + i) >> 1:
        // the doubled row of span_shifted.
        if (step == 512 && fx >= 0 && dst_end > dst) {
            static_cast<const Derived*>(this)->span_shifted(dst, src_row, fx >> 9, static_cast<int>(dst_end - dst), 1,
                src_y);
            return;
        }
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
        int i = 0;
#if defined(__SSE2__)
        if constexpr (has_lanes()) {
            // Twice the pixels of a dense display: every source pixel is widened to two lanes,
            // after a lone first one when the index starts odd.
            if (shift == 1 && count > 0 && start >= 0
                && separate(dst, count, src_row + (start >> 1), (static_cast<ptrdiff_t>(count) + 1) / 2 + 1)) {
                const Pixel* src = src_row + (start >> 1);
                if (start & 1) {
                    dst[0] = Derived::op(dst[0], *src++);
                    i = 1;
                }
                for (; i + 16 <= count; i += 16, src += 8) {
                    __m128i s = load(src);
                    store(dst + i, Derived::lanes(load(dst + i), _mm_unpacklo_epi16(s, s)));
                    store(dst + i + 8, Derived::lanes(load(dst + i + 8), _mm_unpackhi_epi16(s, s)));
                }
                if (i + 8 <= count) {
                    __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
                    store(dst + i, Derived::lanes(load(dst + i), _mm_unpacklo_epi16(s, s)));
                    i += 8;
                    src += 4;
                }
                if (i < count) {
                    Pixel doubled[8];
                    for (int k = 0; k < count - i; ++k)
                        doubled[k] = src[k >> 1];
                    lanes_tail(dst + i, doubled, count - i);
                }
                return;
            }
        }
#endif
        for (; i < count; ++i)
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

private:
#if defined(__SSE2__)
    static constexpr bool has_lanes()
    {
        return requires(__m128i v) { Derived::lanes(v, v); };
    }
    static __m128i load(const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(Pixel* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // Fewer than eight pixels through the lanes, by way of a copy that has room for eight.
    static void lanes_tail(Pixel* dst, const Pixel* src, ptrdiff_t n)
    {
        alignas(16) Pixel d[8] = {}, s[8] = {};
        for (ptrdiff_t k = 0; k < n; ++k) {
            d[k] = dst[k];
            s[k] = src[k];
        }
        store(d, Derived::lanes(load(d), load(s)));
        for (ptrdiff_t k = 0; k < n; ++k)
            dst[k] = d[k];
    }
#endif

protected:
    // Whether n pixels at dst and m pixels at src share no memory.
    static bool separate(const Pixel* dst, ptrdiff_t n, const Pixel* src, ptrdiff_t m)
    {
        const auto d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
        return d + n * sizeof(Pixel) <= s || s + m * sizeof(Pixel) <= d;
    }
};
