#pragma once
// Copies the source: op(d, s) = s.

#include "render/Blender.h"

class CopyBlender final : public BlenderOf<CopyBlender> {
public:
    static Pixel op(Pixel, Pixel s) { return s; }

    // A straight row copy is a block copy.
    void span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const override;
    // Doubling (step 512, the common scale of dense displays) writes every source pixel twice
    // without stepping an index; other steps go the general way.
    void span_scaled(Pixel* dst, Pixel* dst_end, const Pixel* src_row, int fx, int step, int src_y) const override;
};
