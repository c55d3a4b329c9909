#include "render/Text.h"

#include "render/CopyBlender.h"
#include "render/TextBlender.h"

#include <algorithm>
#include <limits>
#include <memory>

// Sections: laying out a line; measuring; blending glyphs; drawing.

namespace {

// The font that draws and measures for a handle: a font without a face stands in with the
// fallback face, as a device context draws with the font it holds.
const FontRep& face_of(const Font& font)
{
    const FontRep* rep = font.rep();
    return rep && rep->has_face() ? *rep : FontRep::fallback();
}

// One character of a laid-out line: its glyph and where its pen starts, after kerning against
// the character before it.
struct PlacedGlyph {
    const Glyph* glyph;
    int pen;
};

// Lays out a line once: `placed`, when given, receives every character's glyph and pen, and
// extents[i] the pen after character i. `before` is the character the text follows in its line
// (0 for none): the first glyph is kerned against it. Laying out ends after the first character
// whose pen passes `stop_at`, so a line that runs far out of its box costs only what shows.
// Returns the pen after the last character laid out.
int lay_out(const FontRep& rep, StringView text, std::vector<PlacedGlyph>* placed, std::vector<int>* extents,
    char16_t before = 0, int stop_at = std::numeric_limits<int>::max())
{
    int pen = 0;
    uint32_t previous = before ? rep.glyph(before).index : 0;
    if (placed)
        placed->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& glyph = rep.glyph(text[i]);
        pen += rep.kerning(previous, glyph.index);
        if (placed)
            placed->push_back({ &glyph, pen });
        pen += glyph.advance;
        if (extents)
            (*extents)[i] = pen;
        previous = glyph.index;
        if (pen > stop_at)
            break;
    }
    return pen;
}

}

Size measure_text(const Font& font, StringView text, int, std::vector<int>* extents)
{
    if (extents && !text.empty())
        extents->resize(text.size(), 0);
    int width = lay_out(face_of(font), text, nullptr, text.empty() ? nullptr : extents);
    return { width, font.height() };
}

namespace {

// --- Blending glyphs. ---------------------------------------------------------------------------

// Where a glyph's coverage lies in box coordinates.
Rect ink_of(const Glyph& glyph, int x, int baseline)
{
    const int left = x + glyph.left, top = baseline - glyph.top;
    return { left, top, left + glyph.width, top + glyph.height };
}

// Draws the coverage of one glyph with its pen at (x, baseline) of the box, limited to `area`
// of the box; box pixel (px, py) is buffer pixel origin + (px, py). Kept out of line: its
// pixel loop is the cost of text, and inlined into draw_text it was compiled worse.
[[gnu::noinline]] void draw_glyph(PixelBuffer& buffer, Point origin, const Rect& area, const Glyph& glyph, int x,
    int baseline, Pixel color, bool mark_changed)
{
    const Rect ink = ink_of(glyph, x, baseline);
    const Rect drawn = intersection(ink, area);
    if (drawn.is_empty())
        return;
    const uint8_t* coverage_end = glyph.coverage.data() + glyph.coverage.size();
    const int row_room = buffer.width() - (origin.x + drawn.left);
    for (int y = drawn.top; y < drawn.bottom; ++y) {
        const uint8_t* coverage = glyph.coverage.data() + static_cast<size_t>(y - ink.top) * glyph.width + (drawn.left - ink.left);
        blend_coverage_run(buffer.row(origin.y + y) + origin.x + drawn.left, coverage, drawn.width(), color, mark_changed,
            row_room, static_cast<int>(coverage_end - coverage));
    }
}

// True when no pixel of `area` has coverage from two glyphs of the line. Then each pixel is
// blended at most once, and blending straight into the target (marking what changes) gives
// what blending on a copy and writing it back gives.
//
// One pass in pen order: each glyph is held against the glyphs before it only as far back as
// one of them can still reach it. `reach[k]` is the rightmost ink edge of the glyphs up to k,
// so the walk back stops at the first k whose reach ends left of the glyph; in running text
// that is the glyph before it. Glyphs outside the area take no part.
bool inks_apart(const std::vector<PlacedGlyph>& placed, int left, int baseline, const Rect& area)
{
    struct Inked {
        const Glyph* glyph;
        Rect ink;
        int reach;
    };
    static std::vector<Inked> drawn;
    drawn.clear();
    for (const PlacedGlyph& placed_glyph : placed) {
        const Glyph& a = *placed_glyph.glyph;
        if (a.coverage.empty())
            continue;
        const Rect ink_a = ink_of(a, left + placed_glyph.pen, baseline);
        if (intersection(ink_a, area).is_empty())
            continue;
        for (size_t k = drawn.size(); k-- > 0 && drawn[k].reach > ink_a.left;) {
            const Glyph& b = *drawn[k].glyph;
            const Rect& ink_b = drawn[k].ink;
            const Rect both = intersection(intersection(ink_a, ink_b), area);
            if (both.is_empty())
                continue;
            for (int y = both.top; y < both.bottom; ++y) {
                const uint8_t* row_a = a.coverage.data() + size_t(y - ink_a.top) * a.width - ink_a.left;
                const uint8_t* row_b = b.coverage.data() + size_t(y - ink_b.top) * b.width - ink_b.left;
                bool shared = false;
                for (int x = both.left; x < both.right; ++x)
                    shared |= (row_a[x] != 0) & (row_b[x] != 0);
                if (shared)
                    return false;
            }
        }
        const int reach = drawn.empty() ? ink_a.right : std::max(drawn.back().reach, ink_a.right);
        drawn.push_back({ &a, ink_a, reach });
    }
    return true;
}

void fill_span(PixelBuffer& buffer, const Rect& box, int x0, int x1, int y0, int y1, Pixel color)
{
    x0 = std::max(x0, box.left);
    x1 = std::min(x1, box.right);
    y0 = std::max(y0, box.top);
    y1 = std::min(y1, box.bottom);
    for (int y = y0; y < y1; ++y)
        std::fill(buffer.row(y) + x0, buffer.row(y) + std::max(x0, x1), color);
}

// The scratch buffer text is drawn on; it grows when a larger box is drawn.
std::unique_ptr<PixelBuffer>& scratch()
{
    static std::unique_ptr<PixelBuffer> buffer;
    return buffer;
}

constexpr char16_t ellipsis_mark = u'\u2026';

// Cuts a laid-out line that is wider than the box to its longest beginning that fits beside
// "…" (without trailing spaces) and places "…" after it; returns the new width. The kept
// characters keep their places, since kerning looks only at neighbours.
int cut_with_ellipsis(const FontRep& rep, StringView text, int box_width, std::vector<PlacedGlyph>& placed)
{
    const Glyph& mark = rep.glyph(ellipsis_mark);
    auto end_of = [&](size_t i) { return placed[i].pen + placed[i].glyph->advance; };
    size_t keep = placed.size();
    while (keep > 0 && end_of(keep - 1) + mark.advance > box_width)
        --keep;
    while (keep > 0 && text[keep - 1] == u' ')
        --keep;
    int pen = 0;
    if (keep > 0)
        pen = end_of(keep - 1) + rep.kerning(placed[keep - 1].glyph->index, mark.index);
    placed.resize(keep);
    placed.push_back({ &mark, pen });
    return pen + mark.advance;
}

}

// --- Drawing. -----------------------------------------------------------------------------------

void draw_text(const Font& font, RenderSurface& target, Color color, StringView text, Point position, Size box,
    int horizontal_alignment, int vertical_alignment, Ellipsis ellipsis, char16_t before)
{
    PixelBuffer* view = target.view();
    if (!view || text.empty() || box.width <= 0 || box.height <= 0)
        return;
    // The box clipped to the target's store (its clip applies on the way back), in 64 bits so
    // that a position at the end of the int range cannot wrap. A box out of sight needs no
    // scratch.
    int64_t x = position.x, y = position.y, w = box.width, h = box.height, ox = 0, oy = 0;
    if (x < 0) {
        ox = -x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        oy = -y;
        h += y;
        y = 0;
    }
    w = std::min<int64_t>(w, view->width() - x);
    h = std::min<int64_t>(h, view->height() - y);
    if (w <= 0 || h <= 0)
        return;
    const Point at { int(x), int(y) }, scratch_at { int(ox), int(oy) };
    const Size visible { int(w), int(h) };

    // The part of the box that the clip and the store leave, in box coordinates (worked out in
    // 64 bits): nothing is drawn outside it.
    const Rect& clip = target.clip();
    const Rect area { int(std::max<int64_t>(0, int64_t(std::max(clip.left, 0)) - position.x)),
        int(std::max<int64_t>(0, int64_t(std::max(clip.top, 0)) - position.y)),
        int(std::min<int64_t>(box.width, int64_t(std::min(clip.right, view->width())) - position.x)),
        int(std::min<int64_t>(box.height, int64_t(std::min(clip.bottom, view->height())) - position.y)) };
    if (area.is_empty())
        return;

    const FontRep& rep = face_of(font);
    // A line is laid out only as far as it can show. No glyph's ink starts two cell heights
    // left of its pen, nor does kerning step back that far, so past that margin beyond the
    // right edge of what shows (left-aligned) or of the box (cut with "…", whatever the
    // alignment) nothing more can reach the box. Centred and right-aligned lines need their
    // whole width.
    const int margin = 2 * std::max(rep.height(), rep.pixel_size());
    int stop_at = std::numeric_limits<int>::max();
    if (ellipsis == Ellipsis::End)
        stop_at = box.width + margin;
    else if (horizontal_alignment != ALIGN_CENTRE && horizontal_alignment != ALIGN_RIGHT)
        stop_at = area.right + margin;
    // Reused from line to line: only the user-interface thread draws.
    static std::vector<PlacedGlyph> placed;
    int width = lay_out(rep, text, &placed, nullptr, before, stop_at);
    if (ellipsis == Ellipsis::End && width > box.width)
        width = cut_with_ellipsis(rep, text, box.width, placed);
    const int height = rep.height();
    int left = 0;
    if (horizontal_alignment == ALIGN_CENTRE)
        left = (box.width - width) / 2;
    else if (horizontal_alignment == ALIGN_RIGHT)
        left = box.width - width;
    int top = 0;
    if (vertical_alignment == ALIGN_MIDDLE)
        top = (box.height - height) / 2;
    else if (vertical_alignment == ALIGN_BOTTOM)
        top = box.height - height;
    const int baseline = top + rep.ascent();
    const Pixel pixel = to_565(color);
    const bool underline = rep.descriptor().underline;

    if (!underline && inks_apart(placed, left, baseline, area)) {
        // Straight into the target, within the area.
        for (const PlacedGlyph& placed_glyph : placed) {
            if (!placed_glyph.glyph->coverage.empty())
                draw_glyph(*view, position, area, *placed_glyph.glyph, left + placed_glyph.pen, baseline, pixel, true);
        }
        return;
    }

    // Glyphs that share pixels, or an underline over them, are blended on a copy of the
    // background and written back, so that every pixel is compared with what it was before.
    // Only the part of the visible box that ink reaches is copied: the rest would come back
    // unchanged.
    Rect inked { box.width, box.height, 0, 0 };
    auto take_in = [&inked](const Rect& r) {
        if (!r.is_empty())
            inked = { std::min(inked.left, r.left), std::min(inked.top, r.top), std::max(inked.right, r.right),
                std::max(inked.bottom, r.bottom) };
    };
    for (const PlacedGlyph& placed_glyph : placed)
        take_in(ink_of(*placed_glyph.glyph, left + placed_glyph.pen, baseline));
    const int underline_row = baseline + rep.underline_offset();
    if (underline)
        take_in({ left, underline_row, left + width, underline_row + rep.underline_thickness() });
    const Rect region = intersection(inked, { scratch_at.x, scratch_at.y, scratch_at.x + visible.width, scratch_at.y + visible.height });
    if (region.is_empty())
        return;
    // The scratch (in box coordinates) only grows: a box wider than it but lower keeps its
    // height, so that boxes of different shapes drawn in turn (a line, then a tall
    // temperature) do not replace it each time.
    std::unique_ptr<PixelBuffer>& buffer = scratch();
    if (!buffer || buffer->width() < box.width || buffer->height() < box.height) {
        const Size grown { std::max(box.width, buffer ? buffer->width() : 0),
            std::max(box.height, buffer ? buffer->height() : 0) };
        buffer.reset();
        buffer = PixelBuffer::create(grown.width, grown.height);
        if (!buffer)
            return;
    }
    // Inside the visible box, so these target positions lie inside the store.
    const Point region_at { at.x + (region.left - scratch_at.x), at.y + (region.top - scratch_at.y) };
    const Point region_in_box { region.left, region.top };
    const Size region_size { region.width(), region.height() };
    blit_rows(*buffer, region_in_box, region_size, *view, region_at, Rect { 0, 0, box.width, box.height }, CopyBlender());
    for (const PlacedGlyph& placed_glyph : placed) {
        if (!placed_glyph.glyph->coverage.empty())
            draw_glyph(*buffer, {}, region, *placed_glyph.glyph, left + placed_glyph.pen, baseline, pixel, false);
    }
    if (underline)
        fill_span(*buffer, region, left, left + width, underline_row, underline_row + rep.underline_thickness(), pixel);
    blit_rows(*view, region_at, region_size, *buffer, region_in_box, target.clip(), TextBlender());
}

