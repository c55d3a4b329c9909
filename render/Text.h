#pragma once
// Measuring and drawing one line of text. Glyphs are drawn anti-aliased onto a scratch copy of
// the destination pixels, and the copy is written back through TextBlender, so every pixel the
// text changed becomes solid and survives the alpha blenders of a node cache.

#include "render/Color.h"
#include "render/Font.h"
#include "render/Geometry.h"
#include "render/RenderSurface.h"
#include "runtime/String.h"

#include <vector>

enum HorizontalAlignment : int { ALIGN_LEFT = 0, ALIGN_CENTRE = 1, ALIGN_RIGHT = 2 };
enum VerticalAlignment : int { ALIGN_TOP = 0, ALIGN_MIDDLE = 1, ALIGN_BOTTOM = 2 };
enum class Ellipsis { Off, End };

// The text's width in pixels and the font's height metric. With `extents`, it is resized to
// the text's length and extents[i] receives the width of characters 0 ... i together, kerning
// included. `max_width` is accepted for the callers' sake and does not limit the result.
Size measure_text(const Font& font, StringView text, int max_width, std::vector<int>* extents);

// Draws `text` as a single line into the box (position, box size) of `target`, aligned within
// it; with Ellipsis::End a text wider than the box is cut and ends in "…". Nothing is drawn
// outside the box or the target's clip. Does nothing for an empty text or a target without a
// view. `before` is the character the text follows in its line (0 for none): the first glyph
// is kerned against it, so the tail of a measured line, drawn at the line's extent before it,
// lands where the whole line puts it.
//
// A line costs what shows of it: a left-aligned line (and a line cut with "…") is laid out only
// as far as the box shows, and only the glyphs that show are drawn.
void draw_text(const Font& font, RenderSurface& target, Color color, StringView text, Point position, Size box,
    int horizontal_alignment, int vertical_alignment, Ellipsis ellipsis, char16_t before = 0);
