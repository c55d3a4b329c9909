#include "skin/TextWidget.h"

#include "render/Text.h"
#include "runtime/LanguageTable.h"
#include "skin/Properties.h"
#include "skin/SkinVocabulary.h"

#include <algorithm>

namespace attribute = skin_vocabulary::attribute;

namespace {

Font& installed_default_font()
{
    static Font font;
    return font;
}

}

void TextWidget::set_default_font(const Font& font)
{
    installed_default_font() = font;
}

const Font& TextWidget::default_font_for_text()
{
    const Font& installed = installed_default_font();
    // A font without a rep counts as not installed, so set_default_font(Font()) goes back to the
    // built-in default.
    return installed.rep() ? installed : default_font();
}

TextWidget::HorizontalAlign TextWidget::parse_horizontal_align(StringView word)
{
    if (word == skin_vocabulary::halign_word::LEFT)
        return Left;
    if (word == skin_vocabulary::halign_word::RIGHT)
        return Right;
    if (word == skin_vocabulary::halign_word::JUSTIFY)
        return Justify;
    // CENTER, an empty string and unknown words all end up here.
    return Center;
}

TextWidget::VerticalAlign TextWidget::parse_vertical_align(StringView word)
{
    if (word == skin_vocabulary::valign_word::TOP)
        return Top;
    if (word == skin_vocabulary::valign_word::BOTTOM)
        return Bottom;
    return VCenter;
}

TextWidget::TextWidget()
    : m_font(default_font_for_text())
{
}

void TextWidget::load(Properties& properties, const SkinNode* record)
{
    Node::load(properties, record);
    m_text = translate(properties, properties.get_string(record, attribute::text, String()));
    m_font = properties.get_font(record, attribute::font, default_font_for_text());
    m_grow = properties.get_integer(record, attribute::grow, 0) != 0;
    m_grow_minimum = properties.get_integer(record, attribute::grow_min, 0) != 0;
    m_wrap = properties.get_integer(record, attribute::wrap, 0) != 0;
    m_ellipsis = properties.get_integer(record, attribute::ellipsis, 0) != 0;
    m_color = properties.get_color(record, attribute::color, Color { 0, 0, 0, 255 });
    m_horizontal_align = parse_horizontal_align(properties.get_string(record, attribute::halign, String()));
    m_vertical_align = parse_vertical_align(properties.get_string(record, attribute::valign, String()));
    m_squeeze_percent = std::clamp(properties.get_integer(record, attribute::squeeze_percent, 100), 1, 100);
    m_lines_known = false;
    m_text_extent = { -1, -1 };
}

void TextWidget::set_text(const String& text)
{
    if (text == m_text)
        return;
    m_text = text;
    content_changed();
}

void TextWidget::set_color(Color color)
{
    if (color == m_color)
        return;
    m_color = color;
    invalidate();
}

void TextWidget::set_font(const Font& font)
{
    // Compares the reps by identity or value as their type defines, not the Font objects.
    if (font.rep() == m_font.rep())
        return;
    m_font = font;
    content_changed();
}

void TextWidget::set_text_of(StringView id, const String& text)
{
    if (id == this->id())
        set_text(text);
    // Passed on even after a match, so the search does not stop at this node.
    Node::set_text_of(id, text);
}

void TextWidget::content_changed()
{
    m_lines.clear();
    m_lines_known = false;
    m_text_extent = { -1, -1 };
    // The text's size enters the measure only when m_grow is set; otherwise a repaint is enough.
    if (m_grow)
        invalidate_layout();
    invalidate();
}

Size TextWidget::text_extent()
{
    // A negative width marks the extent as unknown; 0 is a valid cached result. The same call
    // fills m_extents for wrap_text().
    if (m_text_extent.width < 0)
        m_text_extent = measure_text(m_font, m_text, -1, &m_extents);
    return m_text_extent;
}

const std::vector<TextLine>& TextWidget::lines()
{
    if (m_lines_known)
        return m_lines;
    // Called for its side effect: m_extents must match the text before wrapping reads it.
    text_extent();
    // An empty text skips wrapping and yields one line of length 0, so it still counts as a line
    // in the height.
    if (m_wrap && !m_text.empty())
        m_lines = wrap_text(m_text, size().width, m_extents, 0);
    else
        m_lines = { TextLine { 0, static_cast<int>(m_text.size()) } };
    m_lines_known = true;
    return m_lines;
}

void TextWidget::measure_horizontal(Measure& measure)
{
    Node::measure_horizontal(measure);
    if (m_grow) {
        int width = text_extent().width;
        measure.preferred = std::max(measure.preferred, width);
        if (m_grow_minimum)
            measure.minimum = std::max(measure.minimum, width);
    }
}

void TextWidget::measure_vertical(Measure& measure)
{
    Node::measure_vertical(measure);
    if (m_grow) {
        // The extent's height serves as the height of one line: three lines of 20 ask for 60.
        int height = static_cast<int>(lines().size()) * text_extent().height;
        measure.preferred = std::max(measure.preferred, height);
        if (m_grow_minimum)
            measure.minimum = std::max(measure.minimum, height);
    }
}

void TextWidget::layout_horizontal()
{
    Node::layout_horizontal();
    // A new width means new line breaks.
    content_changed();
}

void TextWidget::draw(RenderSurface& surface, Point offset)
{
    Size box = size();
    Rect saved = surface.clip();
    surface.set_clip(intersection(saved, Rect::from(offset, box)));

    const std::vector<TextLine>& text_lines = lines();
    int line_height = text_extent().height;
    int total = static_cast<int>(text_lines.size()) * line_height;
    int y = offset.y;
    // A text taller than its box gets a negative shift: 80 in a box of 50 starts 15 above it, and
    // the clip trims both ends.
    if (m_vertical_align == VCenter)
        y += (box.height - total) / 2;
    else if (m_vertical_align == Bottom)
        y += box.height - total;
    int bottom = offset.y + box.height;
    int align = m_horizontal_align == Justify ? Left : m_horizontal_align;

    bool cut = false;
    for (const TextLine& line : text_lines) {
        if (y >= bottom)
            break;
        // A wrapped text that is cut shows "…" instead of a line that would not fit whole.
        if (m_wrap && m_ellipsis && y + line_height > bottom) {
            // With top alignment, a box of 50 and lines of 20, the third line would end at 60, so
            // the loop stops after two.
            cut = true;
            break;
        }
        draw_text(m_font, surface, m_color, StringView(m_text).substr(line.start, line.length), Point { offset.x, y },
            Size { box.width, line_height }, align, ALIGN_TOP, m_ellipsis ? Ellipsis::End : Ellipsis::Off);
        y += line_height;
    }
    if (cut)
        draw_text(m_font, surface, m_color, u"\u2026", offset, box, align, ALIGN_BOTTOM, Ellipsis::Off);

    // The caller's clip must come back, or later drawing on this surface would stay confined to
    // this box.
    surface.set_clip(saved);
}

void TextWidget::describe_accessible(AccessibleInfo& info) const
{
    if (m_text.empty())
        return;
    info.role = AccessibleRole::Label;
    info.name = m_text;
    info.text = m_text;
}
