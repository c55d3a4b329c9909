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

// The densest picture set a skin may carry: "@2x" and "@4x" beside the plain picture.
inline constexpr int MAX_PICTURE_DENSITY = 2;

// Loads the picture of `path` for a screen that draws 2^font_scale pixels per design pixel:
// the set made for the densest screen up to that one (path + "@4x.bmp", then "@2x.bmp"), else
// the plain picture through load_565. A set's picture counts only when it is 16-bit and its
// size a whole multiple of its density (a log line says so otherwise, and the next set serves).
// The value's corners are in design pixels either way; picture->density() tells how many
// stored pixels stand for one, so that it is drawn with a shift that much smaller.
SkinPicture load_picture_set(const String& path, int font_scale);
