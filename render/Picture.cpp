#include "render/Picture.h"

#include "render/Bmp.h"
#include "render/FileByteSource.h"
#include "render/SkinPicture.h"
#include "runtime/File.h"
#include "runtime/Log.h"

#include <algorithm>

// Sections: the picture; the axis plan; drawing; loading.

Picture::Picture(String name, std::unique_ptr<PixelBuffer> store, int density)
    : m_name(std::move(name))
    , m_store(std::move(store))
    , m_density(density)
{
}

Picture::~Picture() = default;

Size Picture::size() const { return m_store->size(); }

const String& Picture::name() const { return m_name; }

void Picture::make_mask()
{
    for (int y = 0; y < m_store->height(); ++y) {
        Pixel* row = m_store->row(y);
        for (int x = 0; x < m_store->width(); ++x) {
            if (row[x] != KEY_COLOR)
                row[x] &= 0xF820;
        }
    }
}

const std::shared_ptr<Picture>& default_picture()
{
    static const std::shared_ptr<Picture> picture = [] {
        auto store = PixelBuffer::create(1, 1);
        store->at(0, 0) = KEY_COLOR;
        return std::make_shared<Picture>(String(), std::move(store));
    }();
    return picture;
}

// --- The axis plan. ---------------------------------------------------------------------------

AxisPlan plan_axis(int position, int length, int a, int b, int c, int d, int lo, int hi)
{
    // Worked out in 64 bits: a position near the end of the int range plus a length, or a
    // corner minus another, must not wrap and let the pieces run past the target's rows. What
    // comes out lies within lo ... hi and the corners, so it fits an int again.
    struct Plan {
        int64_t destination_start, destination_length, head_start, head_length, tail_start, tail_length, middle_phase,
            middle_length;
    } p {};
    const int64_t n = length;
    const int64_t head0 = int64_t(b) - a;
    const int64_t tail0 = int64_t(d) - c;
    p.destination_start = position;
    p.destination_length = n;
    if (n > head0 + tail0) {
        p.head_length = head0;
        p.tail_start = c;
        p.tail_length = tail0;
    } else {
        // Squeeze the borders: they share the rectangle, and one middle pixel stays between.
        int64_t h = n / 2;
        int64_t t = (n - 1) / 2;
        if (h > head0) {
            t += h - head0;
            h = head0;
        }
        if (t > tail0) {
            h += t - tail0;
            t = tail0;
        }
        p.head_length = h;
        p.tail_length = t;
        p.tail_start = d - t;
    }
    p.middle_length = n - p.head_length - p.tail_length;
    p.head_start = a;

    if (p.destination_start < lo) {
        int64_t s = lo - p.destination_start;
        p.destination_start = lo;
        p.destination_length = n - s;
        if (s < p.head_length) {
            p.head_length -= s;
            p.head_start += s;
        } else {
            int64_t r = s - p.head_length;
            p.head_length = 0;
            if (r < p.middle_length) {
                p.middle_length -= r;
                p.middle_phase = c > b ? r % (int64_t(c) - b) : 0;
            } else {
                r -= p.middle_length;
                p.middle_length = 0;
                if (r < p.tail_length) {
                    p.tail_start += r;
                    p.tail_length -= r;
                } else {
                    p.tail_length = 0;
                    p.destination_length = 0;
                }
            }
        }
    }

    if (p.destination_start + p.destination_length > hi) {
        int64_t e = p.destination_start + p.destination_length - hi;
        p.destination_length -= e;
        if (e <= p.tail_length) {
            p.tail_length -= e;
        } else {
            e -= p.tail_length;
            p.tail_length = 0;
            if (e <= p.middle_length) {
                p.middle_length -= e;
            } else {
                e -= p.middle_length;
                p.middle_length = 0;
                p.head_length = std::max<int64_t>(0, p.head_length - e);
            }
        }
    }
    return { int(p.destination_start), int(p.destination_length), int(p.head_start), int(p.head_length),
        int(p.tail_start), int(p.tail_length), int(p.middle_phase), int(p.middle_length) };
}

// --- Drawing. ---------------------------------------------------------------------------------

namespace {

// Which pieces of one axis read only inside the picture. `extent` is the picture's size on
// this axis in scaled units.
struct AxisPieces {
    bool head { false };
    bool middle { false };
    bool tail { false };
};

bool inside(int64_t from, int64_t to, int64_t extent) { return from >= 0 && to <= extent; }

AxisPieces check_pieces(const AxisPlan& p, int b, int c, int64_t extent)
{
    AxisPieces pieces;
    pieces.head = p.head_length <= 0 || inside(p.head_start, int64_t(p.head_start) + p.head_length, extent);
    pieces.tail = p.tail_length <= 0 || inside(p.tail_start, int64_t(p.tail_start) + p.tail_length, extent);
    if (p.middle_length <= 0) {
        pieces.middle = true;
    } else if (c <= b) {
        // Nothing to tile: the default picture's corners (all (0, 0)) draw nothing this way.
        pieces.middle = false;
    } else {
        // The middle index runs from B + phase and wraps from C back to B; without a wrap it
        // simply runs on.
        int64_t first = int64_t(b) + p.middle_phase;
        int64_t end = first + p.middle_length;
        if (first < c && end > c)
            pieces.middle = inside(b, c, extent);
        else
            pieces.middle = inside(first, end, extent);
    }
    return pieces;
}

}

void Picture::draw(RenderSurface& target, Point position, Size size, Point a, Point b, Point c, Point d, bool,
    int shift, const Blender& blender) const
{
    PixelBuffer* view = target.view();
    if (!view)
        return;
    // The visible box; the clip is also kept inside the target's store.
    const Rect& clip = target.clip();
    int64_t lo_x = std::max<int64_t>({ clip.left, 0, position.x });
    int64_t lo_y = std::max<int64_t>({ clip.top, 0, position.y });
    int64_t hi_x = std::min<int64_t>({ clip.right, view->width(), int64_t(position.x) + size.width });
    int64_t hi_y = std::min<int64_t>({ clip.bottom, view->height(), int64_t(position.y) + size.height });
    if (lo_x >= hi_x || lo_y >= hi_y)
        return;
    // Corners out of order describe no piece at all.
    if (a.x > b.x || b.x > c.x || c.x > d.x || a.y > b.y || b.y > c.y || c.y > d.y)
        return;

    const AxisPlan px = plan_axis(position.x, size.width, a.x, b.x, c.x, d.x, int(lo_x), int(hi_x));
    const AxisPlan py = plan_axis(position.y, size.height, a.y, b.y, c.y, d.y, int(lo_y), int(hi_y));
    shift = clamp_shift(shift);
    const AxisPieces cx = check_pieces(px, b.x, c.x, int64_t(m_store->width()) << shift);
    const AxisPieces cy = check_pieces(py, b.y, c.y, int64_t(m_store->height()) << shift);

    auto draw_row = [&](int destination_row, int scaled_source_row) {
        const int source_y = scaled_source_row >> shift;
        const Pixel* source = m_store->row(source_y);
        Pixel* dst = view->row(destination_row) + px.destination_start;
        if (px.head_length > 0 && cx.head)
            blender.span_shifted(dst, source, px.head_start, px.head_length, shift, source_y);
        dst += std::max(0, px.head_length);
        if (px.middle_length > 0 && cx.middle)
            blender.span_wrapped(dst, source, b.x + px.middle_phase, px.middle_length, shift, b.x, c.x, source_y);
        dst += std::max(0, px.middle_length);
        if (px.tail_length > 0 && cx.tail)
            blender.span_shifted(dst, source, px.tail_start, px.tail_length, shift, source_y);
    };

    // A piece that would read outside the picture is skipped, its rows left as they are.
    int row = py.destination_start;
    for (int k = 0; cy.head && k < py.head_length; ++k)
        draw_row(row + k, py.head_start + k);
    row += std::max(0, py.head_length);
    int j = b.y + py.middle_phase;
    for (int k = 0; cy.middle && k < py.middle_length; ++k) {
        draw_row(row + k, j);
        j = (j + 1 == c.y) ? b.y : j + 1;
    }
    row += std::max(0, py.middle_length);
    for (int k = 0; cy.tail && k < py.tail_length; ++k)
        draw_row(row + k, py.tail_start + k);
}

// --- Loading. ---------------------------------------------------------------------------------

SkinPicture load_565(const String& path)
{
    SkinPicture result;
    File file(path + u".bmp", File::Read);
    std::unique_ptr<PixelBuffer> buffer;
    if (file.is_open()) {
        FileByteSource source(file);
        buffer = read_bmp(source);
    }
    if (!buffer) {
        get_log() << "load_565 " << path << " is not 16bit bitmap\n";
        return result;
    }
    Size size = buffer->size();
    result.picture = std::make_shared<Picture>(path, std::move(buffer));
    result.c = { size.width, size.height };
    result.d = result.c;
    return result;
}

SkinPicture load_picture_set(const String& path, int font_scale)
{
    for (int density = std::min(font_scale, MAX_PICTURE_DENSITY); density > 0; --density) {
        String set_path = path + u"@" + from_utf8(std::to_string(1 << density)) + u"x";
        File file(set_path + u".bmp", File::Read);
        if (!file.is_open())
            continue;
        FileByteSource source(file);
        std::unique_ptr<PixelBuffer> buffer = read_bmp(source);
        const int step = 1 << density;
        if (!buffer || buffer->width() % step != 0 || buffer->height() % step != 0 || buffer->width() == 0
            || buffer->height() == 0) {
            // Drawn at its density it would not cover whole design pixels: the next set serves.
            get_log() << "load_picture_set " << set_path << " is no 16bit bitmap of whole " << static_cast<int32_t>(step)
                      << "x" << static_cast<int32_t>(step) << " design pixels\n";
            continue;
        }
        SkinPicture result;
        Size size = buffer->size();
        result.picture = std::make_shared<Picture>(set_path, std::move(buffer), density);
        result.c = { size.width >> density, size.height >> density };
        result.d = result.c;
        return result;
    }
    return load_565(path);
}
