#pragma once
// Scales every pixel of a span to about index/16 of its brightness with shifts, masks and
// additions only; index = (level + 8) / 16, clamped to 0-16. The masks keep each channel's
// bits apart, so the middle of a span is processed two pixels per 32-bit word with the masks
// doubled, and gives the same result as the per-pixel formula.

#include "render/Filler.h"

#include <memory>

class DimFiller final : public Filler {
public:
    // index 0 blackens, 8 halves, 16 keeps the pixels.
    explicit DimFiller(int index);

    int index() const { return m_index; }
    void span(Pixel* dst, Pixel* dst_end) const override;

    // The index of a dim level: (level + 8) / 16 truncated, 0 for negative results, at most 16.
    static int index_for_level(int level);

private:
    using SpanFunction = void (*)(Pixel* dst, Pixel* dst_end);

    int m_index;
    SpanFunction m_span;
};

// A new filler that dims to about level/256 of the brightness.
std::unique_ptr<Filler> dim_filler(int level);
