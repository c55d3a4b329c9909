#pragma once
// Copies the source except its empty pixels: op(d, s) = d when s is KEY_COLOR, else s.

#include "render/Blender.h"

class KeyBlender final : public BlenderOf<KeyBlender> {
public:
    static Pixel op(Pixel d, Pixel s) { return s == KEY_COLOR ? d : s; }
};
