#pragma once
// The blender of a picture masked pixel by pixel by a second picture (the skin's image node with
// a "mask").

#include "render/Blender.h"
#include "render/SkinPicture.h"

#include <memory>

// Blends a picture onto the target through a mask picture of the same size: the lowest five
// bits of the mask pixel at the same position of the picture are the opacity, 0 (the target
// stays) to 31 (the source is taken); between them every RGB565 channel moves from the target
// towards the source by m/32 of the way.
class MaskBlender final : public Blender {
public:
    // Keeps a share of the mask picture (a copy of the skin value).
    explicit MaskBlender(SkinPicture mask);

    static Pixel blend(Pixel d, Pixel s, int m)
    {
        if (m <= 0)
            return d;
        if (m >= 31)
            return s;
        // Each channel on its own: t + (s - t) * m / 32, the division an arithmetic shift, so
        // a channel never leaves the range between target and source and never reaches into
        // its neighbour.
        auto channel = [&](int shift, int mask) {
            int t = (d >> shift) & mask;
            int v = (s >> shift) & mask;
            return (t + (((v - t) * m) >> 5)) << shift;
        };
        return static_cast<Pixel>(channel(11, 0x1F) | channel(5, 0x3F) | channel(0, 0x1F));
    }

    void span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const override;
    void span_scaled(Pixel* dst, Pixel* dst_end, const Pixel* src_row, int fx, int step, int src_y) const override;
    void span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const override;
    void span_wrapped(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int wrap_from, int wrap_to,
        int src_y) const override;
    std::unique_ptr<Blender> clone() const override;

private:
    // One row of the mask, looked up once per span; positions outside the mask are drawn
    // opaque, as if there were no mask.
    class Row {
    public:
        Row(const PixelBuffer& mask, int y)
            : m_pixels(y >= 0 && y < mask.height() ? mask.row(y) : nullptr)
            , m_width(m_pixels ? mask.width() : 0)
        {
        }
        // The opacity at column x.
        int opacity(int x) const { return x >= 0 && x < m_width ? m_pixels[x] & 0x1F : 31; }

    private:
        const Pixel* m_pixels;
        int m_width;
    };

    SkinPicture m_mask;
};
