#pragma once
// A picture of the user interface: RGB565 pixels exactly as the BMP file stored them, drawn as
// a nine-part frame. Four corners A, B, C, D split each axis into a fixed head (A..B), a tiled
// middle (B..C) and a fixed tail (C..D); on dense displays every pixel is drawn 2^shift times.

#include "render/Blender.h"
#include "render/Geometry.h"
#include "render/PixelBuffer.h"
#include "render/RenderSurface.h"
#include "runtime/String.h"

#include <memory>

class Picture {
public:
    // `density`: the picture is made for screens of 2^density pixels per design pixel (0 for
    // the plain set, 1 for the "@2x" set, 2 for "@4x"), so it holds that many times the pixels
    // of the plain picture along each axis.
    Picture(String name, std::unique_ptr<PixelBuffer> store, int density = 0);
    virtual ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    virtual Size size() const;

    // Draws the piece A..D of the picture into the rectangle (position, size) of `target`,
    // limited by the target's clip. The corners are in scaled units: the source pixel of a
    // scaled coordinate c is c >> shift. Borders keep their size and are squeezed when the
    // rectangle is smaller than both together; the middle is tiled, never stretched. A piece
    // whose corners lie outside the picture is not drawn. The flag belongs to the skin value and
    // is not used here.
    virtual void draw(RenderSurface& target, Point position, Size size, Point a, Point b, Point c, Point d, bool flag,
        int shift, const Blender& blender) const;

    // Keeps only the red channel and SOLID_BIT of every pixel other than KEY_COLOR.
    virtual void make_mask();

    virtual const String& name() const;

    const PixelBuffer& store() const { return *m_store; }
    int density() const { return m_density; }

private:
    String m_name;
    std::unique_ptr<PixelBuffer> m_store;
    int m_density { 0 };
};

// The shared 1 x 1 picture with an empty name, which a skin value refers to before it is given
// a picture (with all corners (0, 0), so nothing is drawn).
const std::shared_ptr<Picture>& default_picture();

// One axis of a nine-part draw, planned from the rectangle, the corners and the visible span.
// Exposed so that tests can check the plan against the worked cases.
struct AxisPlan {
    int destination_start { 0 };
    int destination_length { 0 };
    int head_start { 0 };
    int head_length { 0 };
    int tail_start { 0 };
    int tail_length { 0 };
    int middle_phase { 0 };
    int middle_length { 0 };
};

AxisPlan plan_axis(int position, int length, int a, int b, int c, int d, int lo, int hi);
