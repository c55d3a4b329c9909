#pragma once
// Copies the source except its empty pixels: op(d, s) = d when s is KEY_COLOR, else s.

#include "render/Blender.h"

class KeyBlender final : public BlenderOf<KeyBlender> {
public:
    static Pixel op(Pixel d, Pixel s) { return s == KEY_COLOR ? d : s; }

    // Every picture with transparent parts is drawn this way, so a straight row takes eight
    // pixels per step: a compare against the key picks destination or source for each.
    void span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const override;
};
