#pragma once
// Copies the source except its empty pixels: op(d, s) = d when s is KEY_COLOR, else s.

#include "render/Blender.h"

class KeyBlender final : public BlenderOf<KeyBlender> {
public:
    static Pixel op(Pixel d, Pixel s) { return s == KEY_COLOR ? d : s; }

    // Every picture with transparent parts is drawn this way. The straight and the doubled
    // row go through the shared row loops, sixteen pixels per step where the processor has
    // AVX2; a row that overlaps its source goes pixel by pixel.
    void span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const override;
    void span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const override;
    // A middle tiled many times over (a nine-part picture's) goes through the row loops once
    // for the whole run rather than once for every tile.
    void span_wrapped(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int wrap_from, int wrap_to,
        int src_y) const override;
    bool joins_rows() const override { return true; }
};
