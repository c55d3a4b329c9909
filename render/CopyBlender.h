#pragma once
// Copies the source: op(d, s) = s.

#include "render/Blender.h"

class CopyBlender final : public BlenderOf<CopyBlender> {
public:
    static Pixel op(Pixel, Pixel s) { return s; }

    // A straight row copy is a block copy.
    void span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const override;
    // A doubled row widens each source pixel to two in one vector step.
    void span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const override;
    // Any other stretch goes through the shared stretched row.
    void span_scaled(Pixel* dst, Pixel* dst_end, const Pixel* src_row, int fx, int step, int src_y) const override;
    bool ignores_destination() const override { return true; }
};
