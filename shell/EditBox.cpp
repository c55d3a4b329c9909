/*
 * Holds the text of an edit box, changes it from key and character events, and draws it into a
 * render surface. Caret and anchor are indices into the text, with the selection between them;
 * they are equal when nothing is selected. Edits drop the cached character extents, and drawing
 * measures them again on demand. Key and character edits also raise a change flag that the caller
 * collects once, while text set from outside does not. A line break is a carriage return and line
 * feed pair, which deleting and caret movement treat as one step.
 */
#include "shell/EditBox.h"

#include "render/Text.h"

#include <algorithm>
#include <vector>

namespace {

// Virtual key numbers of the device.
constexpr int VK_BACK = 8;
constexpr int VK_RETURN = 13;
constexpr int VK_END = 35;
constexpr int VK_HOME = 36;
constexpr int VK_LEFT = 37;
constexpr int VK_RIGHT = 39;
constexpr int VK_DELETE = 46;

}

EditBox::EditBox(bool multi_line)
    : m_multi_line(multi_line)
{
}

String EditBox::control_form(StringView node_text)
{
    // Existing returns are dropped and one is put before each line feed, so "a\nb" and "a\r\nb"
    // both become "a\r\nb" and converting twice does no harm.
    String form;
    form.reserve(node_text.size());
    for (char16_t c : node_text) {
        if (c == u'\r')
            continue;
        if (c == u'\n')
            form += u'\r';
        form += c;
    }
    return form;
}

String EditBox::text_without_returns() const
{
    String text;
    text.reserve(m_text.size());
    for (char16_t c : m_text) {
        if (c != u'\r')
            text += c;
    }
    return text;
}

void EditBox::set_text(const String& text)
{
    m_text = text;
    m_extents_known = false;
    // The new text may be shorter, so caret and anchor are pulled back to its end; both must stay
    // within 0 and the length because they are used as indices without further checks.
    int length = static_cast<int>(m_text.size());
    m_caret = std::min(m_caret, length);
    m_anchor = std::min(m_anchor, length);
}

void EditBox::move(Point position, Size size)
{
    m_position = position;
    m_size = size;
}

void EditBox::set_colors(Color text, Color background)
{
    m_text_color = text;
    m_background = background;
}

void EditBox::select(int from, int to)
{
    // `from` becomes the anchor and `to` the caret, so a selection may run backwards; out-of-range
    // ends are clamped.
    int length = static_cast<int>(m_text.size());
    m_anchor = std::clamp(from, 0, length);
    m_caret = std::clamp(to, 0, length);
}

bool EditBox::take_change()
{
    // Reading clears the flag, so each change is reported once, however many edits came before the
    // call.
    bool changed = m_changed;
    m_changed = false;
    return changed;
}

int EditBox::line_start(int at) const
{
    // Stops just after the previous line feed, or at 0 on the first line.
    while (at > 0 && m_text[at - 1] != u'\n')
        --at;
    return at;
}

int EditBox::line_end(int at) const
{
    int length = static_cast<int>(m_text.size());
    // Stops before the carriage return, so the End key leaves the caret ahead of the whole break.
    while (at < length && m_text[at] != u'\r' && m_text[at] != u'\n')
        ++at;
    return at;
}

void EditBox::erase_selection()
{
    int from = std::min(m_anchor, m_caret);
    int to = std::max(m_anchor, m_caret);
    // With nothing selected the text, extents and change flag stay as they are, so callers need
    // not check first.
    if (from != to) {
        m_text.erase(from, to - from);
        m_extents_known = false;
        m_changed = true;
    }
    m_caret = m_anchor = from;
}

void EditBox::insert(StringView text)
{
    // The selection goes first: this also moves the caret to where the new text belongs.
    erase_selection();
    m_text.insert(m_caret, text);
    m_extents_known = false;
    m_caret += static_cast<int>(text.size());
    m_anchor = m_caret;
    m_changed = true;
}

int EditBox::word_start(int at) const
{
    // Skips blanks to the left, then the word before them: in "foo bar  " from 9 it goes to 7,
    // then to 4. Line breaks count as blanks.
    auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (at > 0 && space(m_text[at - 1]))
        --at;
    while (at > 0 && !space(m_text[at - 1]))
        --at;
    return at;
}

bool EditBox::takes_key(int virtual_key, Control control) const
{
    // Must agree with what on_key returns, since this answers the same question without touching
    // the text.
    if (control == Control::Held && virtual_key == 'A')
        return true;
    switch (virtual_key) {
    case VK_BACK:
    case VK_DELETE:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
        return true;
    case VK_RETURN:
        return m_multi_line;
    default:
        return false;
    }
}

bool EditBox::on_key(int virtual_key, Control control)
{
    int length = static_cast<int>(m_text.size());
    if (control == Control::Held && virtual_key == 'A') {
        select_all();
        return true;
    }
    // Deleting a word is done by selecting back to its start and erasing that. At the start of the
    // text the selection is empty, and the key is still taken.
    if (control == Control::Held && virtual_key == VK_BACK && m_anchor == m_caret) {
        m_anchor = word_start(m_caret);
        erase_selection();
        return true;
    }
    switch (virtual_key) {
    case VK_BACK:
        if (m_anchor != m_caret) {
            erase_selection();
        } else if (m_caret > 0) {
            // A line break is one step: carriage return and line feed go together.
            int from = m_caret - 1;
            if (m_text[from] == u'\n' && from > 0 && m_text[from - 1] == u'\r')
                --from;
            m_text.erase(from, m_caret - from);
            m_extents_known = false;
            m_caret = m_anchor = from;
            m_changed = true;
        }
        return true;
    case VK_DELETE:
        if (m_anchor != m_caret) {
            erase_selection();
        } else if (m_caret < length) {
            // Deletes both halves of a line break, so no lone line feed is left behind.
            int count = (m_text[m_caret] == u'\r' && m_caret + 1 < length && m_text[m_caret + 1] == u'\n') ? 2 : 1;
            m_text.erase(m_caret, count);
            m_extents_known = false;
            m_changed = true;
        }
        return true;
    case VK_LEFT:
        if (m_caret > 0) {
            --m_caret;
            // Having landed between the two halves of a break, the caret steps once more to stand
            // before it.
            if (m_caret > 0 && m_text[m_caret] == u'\n' && m_text[m_caret - 1] == u'\r')
                --m_caret;
        }
        m_anchor = m_caret;
        return true;
    case VK_RIGHT:
        if (m_caret < length) {
            m_caret += (m_text[m_caret] == u'\r' && m_caret + 1 < length) ? 2 : 1;
        }
        m_anchor = m_caret;
        return true;
    case VK_HOME:
        m_caret = m_anchor = line_start(m_caret);
        return true;
    case VK_END:
        m_caret = m_anchor = line_end(m_caret);
        return true;
    case VK_RETURN:
        // A single-line box leaves Return to the screen.
        return m_multi_line;
    default:
        return false;
    }
}

bool EditBox::on_char(char16_t character)
{
    // A character that arrives ends the unfinished composition, even when it is then refused.
    m_composition.clear();
    if (character == u'\r' && m_multi_line) {
        insert(u"\r\n");
        return true;
    }
    // Control characters are refused, so Backspace and the like act only through on_key.
    if (character < 32)
        return false;
    insert(StringView(&character, 1));
    return true;
}

int EditBox::width_of(int from, int to)
{
    // The extents are refreshed before the empty-range return below, because draw reads them
    // directly after calling here.
    if (!m_extents_known) {
        m_extents.clear();
        measure_text(m_font, m_text, -1, &m_extents);
        m_extents_known = true;
    }
    if (to <= from)
        return 0;
    // Extents run from the start of the whole text, so the part before `from` is subtracted: with
    // extents 5, 12, 20, the width from 1 to 3 is 20 - 5 = 15.
    return m_extents[to - 1] - (from > 0 ? m_extents[from - 1] : 0);
}

void EditBox::draw(RenderSurface& target)
{
    if (m_size.width <= 0 || m_size.height <= 0)
        return;
    // The old clip is put back at the end; the return for an empty box comes before the clip is
    // changed.
    Rect saved = target.clip();
    Rect box = intersection(saved, { m_position.x, m_position.y, m_position.x + m_size.width, m_position.y + m_size.height });
    if (box.is_empty())
        return;
    target.set_clip(box);
    target.fill_color(m_position, m_size, m_background);

    int line_height = std::max(m_font.height(), 1);
    // The lines and where the caret stands in them.
    std::vector<std::pair<int, int>> lines; // start, end (before the line break)
    // Text that ends in a line break yields a last, empty line, which gives the caret a place to
    // stand.
    for (int start = 0;;) {
        int end = line_end(start);
        lines.emplace_back(start, end);
        int length = static_cast<int>(m_text.size());
        if (end >= length)
            break;
        start = end + ((m_text[end] == u'\r' && end + 1 < length && m_text[end + 1] == u'\n') ? 2 : 1);
        if (start > length)
            break;
    }
    int caret_line = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (m_caret >= lines[i].first)
            caret_line = static_cast<int>(i);
    }
    auto x_of = [&](int line, int at) { return width_of(lines[line].first, at); };
    // The caret is limited to its line's end, so the break characters never add to its offset.
    int caret_x = x_of(caret_line, std::min(m_caret, lines[caret_line].second));
    // Scroll so that the caret is always in view: sideways in a single line, down in many.
    int scroll_x = m_multi_line ? 0 : std::max(0, caret_x - (m_size.width - 2));
    int scroll_y = std::max(0, (caret_line + 1) * line_height - m_size.height);
    // The selection lies behind the text: the background blended a third of the way to blue.
    const int selection_from = std::min(m_anchor, m_caret);
    const int selection_to = std::max(m_anchor, m_caret);
    // On a white background this gives 187, 217, 244.
    const Color selection_color { static_cast<uint8_t>((m_background.red * 2 + 0x33) / 3),
        static_cast<uint8_t>((m_background.green * 2 + 0x8f) / 3), static_cast<uint8_t>((m_background.blue * 2 + 0xe0) / 3), 255 };
    // Characters that end this far left of the box cannot reach it (the margin covers any
    // glyph's overhang and kerning), so a line is drawn from its first character that may show.
    const int margin = 2 * line_height;
    for (size_t i = 0; i < lines.size(); ++i) {
        int y = m_position.y + static_cast<int>(i) * line_height - scroll_y;
        if (y + line_height <= m_position.y || y >= m_position.y + m_size.height)
            continue;
        const int from = std::clamp(selection_from, lines[i].first, lines[i].second);
        const int to = std::clamp(selection_to, lines[i].first, lines[i].second);
        if (from < to) {
            int left = x_of(static_cast<int>(i), from);
            int right = x_of(static_cast<int>(i), to);
            target.fill_color(Point { m_position.x + 1 + left - scroll_x, y }, Size { right - left, line_height }, selection_color);
        }
        const int start = lines[i].first;
        const int end = lines[i].second;
        int first = start;
        if (scroll_x > margin) {
            const int hidden = scroll_x - margin;
            // Binary search for the first character whose right edge, counted from the line's
            // start, passes the hidden width: scrolled by 100 with a margin of 32, that is the
            // first one ending beyond 68.
            first = static_cast<int>(std::partition_point(m_extents.begin() + start, m_extents.begin() + end,
                                         [&](int extent) { return extent - (start > 0 ? m_extents[start - 1] : 0) <= hidden; })
                - m_extents.begin());
        }
        // The skipped width is added to the drawing position, so the rest of the line stands where
        // it would if drawn whole.
        const int skipped = width_of(start, first);
        const int width = width_of(start, end) - skipped;
        draw_text(m_font, target, m_text_color, StringView(m_text).substr(first, end - first),
            Point { m_position.x + 1 - scroll_x + skipped, y }, Size { width + 2, line_height }, ALIGN_LEFT, ALIGN_TOP,
            Ellipsis::Off, first > start ? m_text[first - 1] : u'\0');
    }
    Point caret { m_position.x + 1 + caret_x - scroll_x, m_position.y + caret_line * line_height - scroll_y };
    if (!m_composition.empty()) {
        // The unfinished text stands over what follows the caret, underlined.
        int width = measure_text(m_font, m_composition, -1, nullptr).width;
        target.fill_color(caret, Size { width + 2, line_height }, m_background);
        draw_text(m_font, target, m_text_color, m_composition, caret, Size { width + 2, line_height }, ALIGN_LEFT,
            ALIGN_TOP, Ellipsis::Off);
        target.fill_color(Point { caret.x, caret.y + line_height - 1 }, Size { width, 1 }, m_text_color);
        caret.x += width;
    }
    // Kept after the composition's width is added, so it is the place where the caret is really
    // drawn.
    m_caret_position = caret;
    target.fill_color(caret, Size { 1, line_height }, m_text_color);
    target.set_clip(saved);
}
