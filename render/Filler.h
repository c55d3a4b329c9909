#pragma once
// The span operators that rewrite a destination row in place (fills and dimming).

#include "render/Color.h"

class Filler {
public:
    virtual ~Filler() = default;
    // Rewrites every pixel of [dst, dst_end).
    virtual void span(Pixel* dst, Pixel* dst_end) const = 0;
};
