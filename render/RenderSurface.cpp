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
    // Clipped in 64 bits, so that a position near either end of the int range cannot wrap;
    // what is left to draw lies inside both buffers.
    int64_t dx = dst.x, dy = dst.y, w = size.width, h = size.height, sx = src.x, sy = src.y;
    if (w <= 0 || h <= 0)
        return;
    const int64_t left = std::max(clip.left, 0), top = std::max(clip.top, 0);
    const int64_t right = std::min(clip.right, target.width()), bottom = std::min(clip.bottom, target.height());
    sx = std::max<int64_t>(sx, 0);
    sy = std::max<int64_t>(sy, 0);
    if (dx < left) {
        w -= left - dx;
        sx += left - dx;
        dx = left;
    }
    if (dy < top) {
        h -= top - dy;
        sy += top - dy;
        dy = top;
    }
    w = std::min(w, right - dx);
    h = std::min(h, bottom - dy);
    if (sx + w > source.width())
        w = source.width() - sx;
    if (sy + h > source.height())
        h = source.height() - sy;
    if (w <= 0 || h <= 0)
        return;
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
    int64_t dx = position.x, dy = position.y, dw = size.width, dh = size.height;
    const int64_t sw = source.width(), sh = source.height();
    if (dw <= 0 || dh <= 0)
        return;
    // Positions and fixed-point offsets are kept in 64 bits while clipping, so that a huge
    // off-screen offset cannot overflow them; what is left to draw fits in an int.
    const int64_t step_x = sw * 1024 / dw;
    const int64_t step_y = sh * 1024 / dh;
    int64_t fx = 0;
    int64_t fy = 0;
    // Callers are trusted to pass a clip inside the target; intersecting it with the store
    // changes nothing for such a clip and keeps any other from writing outside it.
    const int64_t left = std::max(target.m_clip.left, 0), top = std::max(target.m_clip.top, 0);
    const int64_t right = std::min(target.m_clip.right, dest.width()), bottom = std::min(target.m_clip.bottom, dest.height());
    if (dx < left) {
        fx += (left - dx) * step_x;
        dw -= left - dx;
        dx = left;
    }
    if (dy < top) {
        fy += (top - dy) * step_y;
        dh -= top - dy;
        dy = top;
    }
    dw = std::min(dw, right - dx);
    dh = std::min(dh, bottom - dy);
    if (dw <= 0 || dh <= 0)
        return;
    for (int r = 0; r < dh; ++r) {
        int source_row = static_cast<int>(fy >> 10);
        Pixel* row = dest.row(static_cast<int>(dy) + r) + dx;
        blender.span_scaled(row, row + dw, source.row(source_row), static_cast<int>(fx), static_cast<int>(step_x),
            source_row);
        fy += step_y;
    }
}

void RenderSurface::fill(Point position, Size size, const Filler& filler)
{
    if (!m_view)
        return;
    // Clipped in 64 bits, as blit_rows is.
    int64_t x = position.x, y = position.y, w = size.width, h = size.height;
    if (w <= 0 || h <= 0)
        return;
    const int64_t left = std::max(m_clip.left, 0), top = std::max(m_clip.top, 0);
    const int64_t right = std::min(m_clip.right, m_view->width()), bottom = std::min(m_clip.bottom, m_view->height());
    if (x < left) {
        w -= left - x;
        x = left;
    }
    if (y < top) {
        h -= top - y;
        y = top;
    }
    w = std::min(w, right - x);
    h = std::min(h, bottom - y);
    if (w <= 0 || h <= 0)
        return;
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
