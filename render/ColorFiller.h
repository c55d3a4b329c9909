#pragma once
// Fills a span with one pixel value: a lone first pixel when the span does not start on a
// 4-byte boundary, a lone last pixel when it does not end on one, and the pixels between as
// 32-bit words that hold the pixel twice.

#include "render/Filler.h"

class ColorFiller final : public Filler {
public:
    explicit ColorFiller(Pixel pixel)
        : m_pixel(pixel)
    {
    }

    void span(Pixel* dst, Pixel* dst_end) const override;

private:
    Pixel m_pixel;
};
