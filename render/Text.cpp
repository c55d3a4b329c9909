#include "render/Text.h"

#include "render/CopyBlender.h"
#include "render/TextBlender.h"

#include <algorithm>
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
// extents[i] the pen after character i. Returns the pen after the last character.
int lay_out(const FontRep& rep, StringView text, std::vector<PlacedGlyph>* placed, std::vector<int>* extents)
{
    int pen = 0;
    uint32_t previous = 0;
    if (placed)
        placed->resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& glyph = rep.glyph(text[i]);
        pen += rep.kerning(previous, glyph.index);
        if (placed)
            (*placed)[i] = { &glyph, pen };
        pen += glyph.advance;
        if (extents)
            (*extents)[i] = pen;
        previous = glyph.index;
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

// Mixes one channel of `bits` width toward the text colour by coverage / 255, rounded.
inline unsigned mix(unsigned d, unsigned s, unsigned coverage)
{
    return (d * (255 - coverage) + s * coverage + 127) / 255;
}

inline Pixel blend(Pixel d, Pixel s, unsigned coverage)
{
    if (coverage == 255)
        return s;
    unsigned r = mix(d >> 11, s >> 11, coverage);
    unsigned g = mix((d >> 5) & 63, (s >> 5) & 63, coverage);
    unsigned b = mix(d & 31, s & 31, coverage);
    return static_cast<Pixel>(r << 11 | g << 5 | b);
}

// Draws the coverage of one glyph with its pen at (x, baseline), limited to `box`. Kept out of
// line: its pixel loop is the cost of text, and inlined into draw_text it was compiled worse.
[[gnu::noinline]] void draw_glyph(PixelBuffer& buffer, const Rect& box, const Glyph& glyph, int x, int baseline, Pixel color)
{
    int left = x + glyph.left;
    int top = baseline - glyph.top;
    int x0 = std::max(left, box.left), x1 = std::min(left + glyph.width, box.right);
    int y0 = std::max(top, box.top), y1 = std::min(top + glyph.height, box.bottom);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* coverage = glyph.coverage.data() + static_cast<size_t>(y - top) * glyph.width - left;
        Pixel* row = buffer.row(y);
        for (int px = x0; px < x1; ++px) {
            if (coverage[px])
                row[px] = blend(row[px], color, coverage[px]);
        }
    }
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
    int horizontal_alignment, int vertical_alignment, Ellipsis ellipsis)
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

    // The scratch only grows: a box wider than it but lower keeps its height, so that boxes of
    // different shapes drawn in turn (a line, then a tall temperature) do not replace it each time.
    std::unique_ptr<PixelBuffer>& buffer = scratch();
    if (!buffer || buffer->width() < box.width || buffer->height() < box.height) {
        const Size grown { std::max(box.width, buffer ? buffer->width() : 0),
            std::max(box.height, buffer ? buffer->height() : 0) };
        buffer.reset();
        buffer = PixelBuffer::create(grown.width, grown.height);
        if (!buffer)
            return;
    }

    // The glyphs are blended over the real background.
    blit_rows(*buffer, scratch_at, visible, *view, at, Rect { 0, 0, box.width, box.height }, CopyBlender());

    const FontRep& rep = face_of(font);
    std::vector<PlacedGlyph> placed;
    int width = lay_out(rep, text, &placed, nullptr);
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
    const Rect area { 0, 0, box.width, box.height };
    const Pixel pixel = to_565(color);
    for (const PlacedGlyph& placed_glyph : placed) {
        if (!placed_glyph.glyph->coverage.empty())
            draw_glyph(*buffer, area, *placed_glyph.glyph, left + placed_glyph.pen, baseline, pixel);
    }
    if (rep.descriptor().underline) {
        int underline = baseline + rep.underline_offset();
        fill_span(*buffer, area, left, left + width, underline, underline + rep.underline_thickness(), pixel);
    }

    blit_rows(*view, at, visible, *buffer, scratch_at, target.clip(), TextBlender());
}
