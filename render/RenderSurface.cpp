#include "render/RenderSurface.h"

#include "render/ColorFiller.h"
#include "runtime/Log.h"

#include <algorithm>

namespace {
int64_t g_surface_pixels = 0;

int64_t area(const PixelBuffer* buffer)
{
    return buffer ? static_cast<int64_t>(buffer->width()) * buffer->height() : 0;
}

// A rectangle clipped to a clip rectangle and a store, in 64 bits, so that a position near
// either end of the int range cannot wrap; what is left lies inside both and fits an int.
// cut_x and cut_y say how much was taken off the left and the top.
struct Clipped {
    int64_t x, y, w, h, cut_x, cut_y;
    bool empty() const { return w <= 0 || h <= 0; }
};

Clipped clip_rect(int64_t x, int64_t y, int64_t w, int64_t h, const Rect& clip, Size store)
{
    Clipped c { x, y, w, h, 0, 0 };
    if (c.empty())
        return c;
    const int64_t left = std::max(clip.left, 0), top = std::max(clip.top, 0);
    const int64_t right = std::min(clip.right, store.width), bottom = std::min(clip.bottom, store.height);
    if (c.x < left) {
        c.cut_x = left - c.x;
        c.w -= c.cut_x;
        c.x = left;
    }
    if (c.y < top) {
        c.cut_y = top - c.y;
        c.h -= c.cut_y;
        c.y = top;
    }
    c.w = std::min(c.w, right - c.x);
    c.h = std::min(c.h, bottom - c.y);
    return c;
}
}

int64_t surface_pixels() { return g_surface_pixels; }

RenderSurface::RenderSurface(Size size) { recreate(size); }

RenderSurface::~RenderSurface()
{
    if (m_own)
        g_surface_pixels -= area(m_own.get());
}

RenderSurface::RenderSurface(RenderSurface&& other) noexcept { swap(other); }

RenderSurface RenderSurface::wrap(PixelBuffer& buffer)
{
    RenderSurface surface;
    surface.m_view = &buffer;
    surface.m_clip = { 0, 0, buffer.width(), buffer.height() };
    return surface;
}

bool RenderSurface::recreate(Size size)
{
    if (m_own && m_own->width() == size.width && m_own->height() == size.height)
        return false;
    if (!m_own && size.width == 0 && size.height == 0)
        return false;
    // A wrapped view is not counted, so only an own store is taken off the sum.
    g_surface_pixels -= m_own ? area(m_view) : 0;
    if (m_clip_in_effect)
        fatal_error(u"RenderSurface::recreate", u"Clip is in effect, cannot resize");
    m_own.reset();
    m_view = nullptr;
    m_clip.right = 0;
    m_clip.bottom = 0;
    m_own = PixelBuffer::create(size.width, size.height);
    m_view = m_own.get();
    m_clip.right = size.width;
    m_clip.bottom = size.height;
    g_surface_pixels += area(m_view);
    return true;
}

void blit_rows(PixelBuffer& target, Point dst, Size size, const PixelBuffer& source, Point src, Rect clip,
    const Blender& blender)
{
    // The source position never starts before the source's first pixel.
    const Clipped c = clip_rect(dst.x, dst.y, size.width, size.height, clip, target.size());
    const int64_t dx = c.x, dy = c.y;
    const int64_t sx = std::max<int64_t>(src.x, 0) + c.cut_x, sy = std::max<int64_t>(src.y, 0) + c.cut_y;
    const int64_t w = std::min<int64_t>(c.w, source.width() - sx), h = std::min<int64_t>(c.h, source.height() - sy);
    if (w <= 0 || h <= 0)
        return;
    // Whole rows of two stores without padding lie one after another: a copy or a key blit
    // takes them as one run.
    if (blender.joins_rows() && dx == 0 && sx == 0 && w == target.width() && w == source.width()
        && target.pitch() == w * int(sizeof(Pixel)) && source.pitch() == target.pitch()) {
        Pixel* first = target.row(static_cast<int>(dy));
        blender.span(first, first + w * h, source.row(static_cast<int>(sy)), 0, static_cast<int>(sy));
        return;
    }
    for (int r = 0; r < h; ++r) {
        const int source_y = static_cast<int>(sy) + r;
        Pixel* row = target.row(static_cast<int>(dy) + r) + dx;
        blender.span(row, row + w, source.row(source_y) + sx, static_cast<int>(sx), source_y);
    }
}

void RenderSurface::blit(RenderSurface& target, Point position, const Blender& blender) const
{
    if (!m_view || !target.m_view)
        return;
    blit_rows(*target.m_view, position, m_view->size(), *m_view, { 0, 0 }, target.m_clip, blender);
}

void RenderSurface::stretch_blit(RenderSurface& target, Point position, Size size, const Blender& blender) const
{
    if (!m_view || !target.m_view)
        return;
    const PixelBuffer& source = *m_view;
    PixelBuffer& dest = *target.m_view;
    if (size.width <= 0 || size.height <= 0)
        return; // (and no step to divide by)
    // Fixed-point offsets are kept in 64 bits while clipping, so that a huge off-screen offset
    // cannot overflow them; what is left to draw fits in an int. Callers are trusted to pass a
    // clip inside the target; intersecting it with the store changes nothing for such a clip
    // and keeps any other from writing outside it.
    const int64_t step_x = int64_t(source.width()) * 1024 / size.width;
    const int64_t step_y = int64_t(source.height()) * 1024 / size.height;
    const Clipped c = clip_rect(position.x, position.y, size.width, size.height, target.m_clip, dest.size());
    if (c.empty())
        return;
    const int64_t dx = c.x, dy = c.y, dw = c.w, dh = c.h;
    const int64_t fx = c.cut_x * step_x;
    int64_t fy = c.cut_y * step_y;
    const bool repeats = blender.ignores_destination();
    int previous_source_row = -1;
    for (int r = 0; r < dh; ++r) {
        int source_row = static_cast<int>(fy >> 10);
        Pixel* row = dest.row(static_cast<int>(dy) + r) + dx;
        if (repeats && source_row == previous_source_row) {
            // Enlarged rows repeat: the row above is this one already.
            const Pixel* above = dest.row(static_cast<int>(dy) + r - 1) + dx;
            blender.span(row, row + dw, above, static_cast<int>(dx), static_cast<int>(dy) + r - 1);
        } else {
            blender.span_scaled(row, row + dw, source.row(source_row), static_cast<int>(fx), static_cast<int>(step_x),
                source_row);
        }
        previous_source_row = source_row;
        fy += step_y;
    }
}

void RenderSurface::fill(Point position, Size size, const Filler& filler)
{
    if (!m_view)
        return;
    const Clipped c = clip_rect(position.x, position.y, size.width, size.height, m_clip, m_view->size());
    if (c.empty())
        return;
    const int64_t x = c.x, y = c.y, w = c.w, h = c.h;
    // A filler changes each pixel by itself, so whole unpadded rows are one run.
    if (x == 0 && w == m_view->width() && m_view->pitch() == w * int(sizeof(Pixel))) {
        Pixel* first = m_view->row(static_cast<int>(y));
        filler.span(first, first + w * h);
        return;
    }
    for (int r = 0; r < h; ++r) {
        Pixel* row = m_view->row(static_cast<int>(y) + r) + x;
        filler.span(row, row + w);
    }
}

void RenderSurface::fill_color(Point position, Size size, Color color)
{
    fill(position, size, ColorFiller(to_565(color)));
}

void RenderSurface::swap(RenderSurface& other) noexcept
{
    std::swap(m_clip, other.m_clip);
    std::swap(m_clip_in_effect, other.m_clip_in_effect);
    std::swap(m_view, other.m_view);
    std::swap(m_own, other.m_own);
}
