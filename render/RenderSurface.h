#pragma once
// A drawing target: a pixel store plus a clip rectangle. The frame being composed, every
// node's cache, the snapshot under an overlay and the pictures of a screen transition are
// render surfaces. Drawing is three rectangle operations (blit, stretch_blit, fill); each
// clips its rectangle once and then hands every row to a span operator.

#include "render/Blender.h"
#include "render/Color.h"
#include "render/Filler.h"
#include "render/Geometry.h"
#include "render/PixelBuffer.h"

#include <cstdint>
#include <memory>

class RenderSurface {
public:
    // An empty surface: clip (0, 0, 0, 0), no view.
    RenderSurface() = default;
    // An empty surface given its own store of `size`.
    explicit RenderSurface(Size size);
    ~RenderSurface();
    RenderSurface(const RenderSurface&) = delete;
    RenderSurface& operator=(const RenderSurface&) = delete;

    // A surface drawing into `buffer` (not owned), clipped to the whole buffer. Destroying it
    // releases nothing and leaves surface_pixels alone.
    static RenderSurface wrap(PixelBuffer& buffer);
    RenderSurface(RenderSurface&& other) noexcept;

    Size size() const { return m_view ? m_view->size() : Size {}; }
    PixelBuffer* view() const { return m_view; }
    const Rect& clip() const { return m_clip; }
    // Containers narrow the clip while they draw their children and put it back afterwards.
    void set_clip(const Rect& clip) { m_clip = clip; }

    // Gives the surface its own store of `size`. False when it already owns a store of that
    // size, or owns none and size is 0 x 0. A failed allocation leaves no view.
    bool recreate(Size size);

    // Draws the whole view with its top-left corner at `position` on `target`, limited by the
    // target's clip and size.
    void blit(RenderSurface& target, Point position, const Blender& blender) const;
    // Draws the whole view scaled to `size` at `position` on `target`, limited by its clip.
    void stretch_blit(RenderSurface& target, Point position, Size size, const Blender& blender) const;
    // Applies `filler` to the rectangle at `position` of `size`, limited by the clip and size.
    void fill(Point position, Size size, const Filler& filler);
    void fill_color(Point position, Size size, Color color);

    // Exchanges every field (hands surfaces to a screen transition).
    void swap(RenderSurface& other) noexcept;

private:
    Rect m_clip;
    int m_clip_in_effect { 0 };
    PixelBuffer* m_view { nullptr };
    std::unique_ptr<PixelBuffer> m_own;
};

// The sum of width x height of the stores that surfaces own (shown by the performance overlay
// in thousands). Only the user-interface thread draws, so it is not locked.
int64_t surface_pixels();

// The row loops under the surface operations, also used where a buffer is not a surface (text
// drawing copies between its scratch buffer and a target with them).
void blit_rows(PixelBuffer& target, Point dst, Size size, const PixelBuffer& source, Point src, Rect clip,
    const Blender& blender);
