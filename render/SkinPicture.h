#pragma once
// What a picture property of a skin yields: a shared picture and the piece of it to draw.

#include "render/Geometry.h"
#include "render/Picture.h"

#include <memory>

struct SkinPicture {
    // Top-left (A) and bottom-right (D) of the source piece, and of its inner part (B, C).
    Point a;
    Point b;
    Point c;
    Point d;
    std::shared_ptr<Picture> picture { default_picture() };
    // Every pixel is drawn 2^shift times (the skin's font_scale).
    int shift { 0 };
    bool flag { false };

    // The size of the piece in scaled units; 0 x 0 for a picture that failed to load.
    Size size() const { return { d.x - a.x, d.y - a.y }; }
    bool is_default() const { return picture == default_picture(); }

    void draw(RenderSurface& target, Point position, Size size, const Blender& blender) const
    {
        picture->draw(target, position, size, a, b, c, d, flag, shift, blender);
    }
};

// Loads path + ".bmp" as a whole-picture value (A = B = (0, 0), C = D = its size). A file
// that is missing or not a 16-bit bitmap gives the default picture with all corners (0, 0)
// and the log line "load_565 <path> is not 16bit bitmap".
SkinPicture load_565(const String& path);
