#pragma once
// What a font is asked for with: a skin's font description, or the application's default.

#include "runtime/String.h"

struct FontDescriptor {
    // Nominal size in points.
    int size { 12 };
    // Multiplies the size; the skin loader sets 2^font_scale for dense displays.
    int scale { 1 };
    bool bold { false };
    bool italic { false };
    bool underline { false };
    String face { u"Tahoma" };

    FontDescriptor(String face_name, int size_in_points, int scale_factor)
        : size(size_in_points)
        , scale(scale_factor)
        , face(std::move(face_name))
    {
    }
    // Size 12 "Tahoma" with no flags.
    explicit FontDescriptor(int scale_factor)
        : scale(scale_factor)
    {
    }

    // The character height asked of the font engine for a size x scale of n, as a logical
    // font height: negative values are a character (em) height in pixels at 96 pixels per
    // inch, positive ones a cell height. Small sizes come from a table of rounded values.
    static int logical_height(int n);

    friend bool operator==(const FontDescriptor&, const FontDescriptor&) = default;
};
