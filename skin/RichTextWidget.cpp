/*
 * Flows inline nodes and text into lines and places them inside the node. Loading, add_child and
 * set_text_of only edit the list of runs; layout_horizontal turns the runs into placed items and
 * lines, and layout_vertical and measure_vertical then work from those lines, so the horizontal
 * pass has to come first. Text is shown by child nodes that the base class owns, while runs and
 * items hold plain pointers to them. Deleting such a child therefore has to pass through
 * remove_child, which takes the pointers out again.
 */
#include "skin/RichTextWidget.h"

#include "render/Text.h"
#include "render/TextWrap.h"
#include "runtime/LanguageTable.h"
#include "skin/Properties.h"
#include "skin/SkinVocabulary.h"

#include <algorithm>

namespace attribute = skin_vocabulary::attribute;

// Sections: loading and runs; flow layout; vertical layout and measures; drawing.

namespace {

// Pieces are children like any other; the base add_child reads nothing from the skin.
Properties& no_properties()
{
    static Properties properties;
    return properties;
}

bool ends_word(char16_t c)
{
    // Code units below 0x21 are the space and the control characters, tab and line feed among
    // them; 0x200B is the zero width space. A no-break space (0xA0) does not end a word.
    return c < 0x21 || c == 0x200B;
}

}

// --- Loading and runs. -----------------------------------------------------------------------

void RichTextWidget::load(Properties& properties, const SkinNode* record)
{
    Node::load(properties, record);
    m_grow = properties.get_integer(record, attribute::grow, 0) != 0;
    m_wrap = properties.get_integer(record, attribute::wrap, 0) != 0;
    m_font = properties.get_font(record, attribute::font, TextWidget::default_font_for_text());
    m_color = properties.get_color(record, attribute::color, Color { 0, 0, 0, 255 });
    m_horizontal_align = TextWidget::parse_horizontal_align(properties.get_string(record, attribute::halign, String()));
    m_vertical_align = TextWidget::parse_vertical_align(properties.get_string(record, attribute::valign, String()));
    // Read last, because append_text_run copies m_font and m_color into the run and looks at
    // m_wrap. An empty key makes no run at all, so the node then holds just its inline nodes.
    String key = properties.get_string(record, attribute::text, String());
    if (!key.empty())
        append_text_run(translate(properties, key));
}

void RichTextWidget::append_text_run(String text)
{
    // A text that does not wrap stays on one line: a line feed shows as a space.
    if (!m_wrap)
        std::replace(text.begin(), text.end(), u'\n', u' ');
    Run run;
    run.text = std::move(text);
    run.font = m_font;
    run.color = m_color;
    m_runs.push_back(std::move(run));
    invalidate_layout();
}

std::vector<String> RichTextWidget::texts() const
{
    std::vector<String> result;
    for (const Run& run : m_runs) {
        if (!run.node)
            result.push_back(run.text);
    }
    return result;
}

void RichTextWidget::add_child(std::unique_ptr<Node> child, int index, Properties& properties, const SkinNode* record,
    StringView type)
{
    // Taken before the move below empties `child`; the run keeps this pointer without owning the
    // node.
    Node* node = child.get();
    Node::add_child(std::move(child), index, properties, record, type);
    // Inline nodes come before the text runs, in the order they arrive.
    auto text_run = std::find_if(m_runs.begin(), m_runs.end(), [](const Run& run) { return !run.node; });
    Run run;
    run.node = node;
    m_runs.insert(text_run, std::move(run));
}

// Takes a child out of the items, lines and runs that point to it. It also runs when a piece is
// deleted, so past the base call `child` is used for comparing only.
void RichTextWidget::remove_child(Node* child, int index)
{
    Node::remove_child(child, index);
    // The lines count items by position; with one item gone they no longer fit, and a measure
    // taken before the next flow must not walk them. The flow builds both again (the surplus
    // pieces it deletes itself were never placed in this flow).
    if (m_flowing) {
        std::erase(m_items, child);
    } else {
        m_items.clear();
        m_lines.clear();
    }
    for (auto run = m_runs.begin(); run != m_runs.end(); ++run) {
        // An inline node takes its whole run with it. A piece leaves just its run's piece list,
        // and the text stays to be given new pieces by the next flow.
        if (run->node == child) {
            m_runs.erase(run);
            return;
        }
        auto& pieces = run->pieces;
        auto found = std::find(pieces.begin(), pieces.end(), child);
        if (found != pieces.end()) {
            pieces.erase(found);
            return;
        }
    }
}

void RichTextWidget::on_child_changed()
{
    invalidate_layout();
}

void RichTextWidget::set_text_of(StringView id, const String& text)
{
    if (id == this->id()) {
        // The pieces are collected first because each delete comes back through remove_child and
        // erases from run.pieces, which would upset a loop running over that vector.
        std::vector<TextWidget*> doomed;
        for (const Run& run : m_runs)
            doomed.insert(doomed.end(), run.pieces.begin(), run.pieces.end());
        for (TextWidget* piece : doomed)
            delete piece;
        // The pieces are gone by now, so no text node is left behind as a child without a run.
        std::erase_if(m_runs, [](const Run& run) { return !run.node; });
        append_text_run(text);
    }
    Node::set_text_of(id, text);
}

// --- Flow layout. ----------------------------------------------------------------------------

int RichTextWidget::full_width(Node& item)
{
    // The outer width, borders included: borders of 2 and 3 around a preferred 40 give 45. The
    // flow counts in outer sizes, while set_x_width is given the inner one.
    return item.border_min().x + item.horizontal_measure().preferred + item.border_max().x;
}

int RichTextWidget::full_height(Node& item)
{
    return item.border_min().y + item.vertical_measure().preferred + item.border_max().y;
}

// `extents` holds the right edge of each character in the unwrapped text, and `indent` is the
// width already taken on the current line, so the first wrapped line is shorter. Without wrapping,
// or for an empty text, there is one piece for the whole run, even at length 0.
std::vector<RichTextWidget::Piece> RichTextWidget::split(const Run& run, const std::vector<int>& extents,
    int indent) const
{
    std::vector<Piece> lines;
    if (m_wrap && !run.text.empty()) {
        bool first = true;
        for (const TextLine& line : wrap_text(run.text, size().width, extents, indent)) {
            // The first line continues whatever is already on the current line; the later ones
            // force a new line.
            lines.push_back(Piece { line.start, line.length, !first });
            first = false;
        }
    } else {
        lines.push_back(Piece { 0, static_cast<int>(run.text.size()), false });
    }
    if (m_horizontal_align != TextWidget::Justify)
        return lines;

    // Justified lines are spread word by word; a word keeps the space that ends it.
    std::vector<Piece> words;
    for (const Piece& line : lines) {
        int start = line.start;
        int end = line.start + line.length;
        bool breaks = line.breaks_line;
        for (int i = start; i < end; ++i) {
            // For "to be" the space at index 2 closes the piece (0, 3), and the end of the line
            // closes (3, 2). Only the first word of a line carries the line break.
            if (ends_word(run.text[i]) || i + 1 == end) {
                words.push_back(Piece { start, i + 1 - start, breaks });
                breaks = false;
                start = i + 1;
            }
        }
        // An empty line yields no words, so it is passed on whole; otherwise a blank line would
        // vanish from justified text.
        if (line.length == 0)
            words.push_back(line);
    }
    return words;
}

// Runs in three steps: place the items of every run and note where lines break, gather the items
// into lines with their widths, then set each item's x according to the alignment.
void RichTextWidget::layout_horizontal()
{
    const int width = size().width;
    m_items.clear();
    m_lines.clear();
    m_flowing = true;
    // Parallel to m_items: true where the item at the same index starts a line.
    std::vector<bool> breaks;
    int used = 0;
    auto place = [&](Node* item, bool breaks_line) {
        int full = full_width(*item);
        // With width 100 and 70 used, an item of 40 exceeds the remaining 30 and starts a new
        // line, while one of 30 still fits. The test for used > 0 keeps an item wider than the
        // node from breaking away from a line that is still empty.
        if (!m_items.empty() && (breaks_line || (m_wrap && used > 0 && full > width - used))) {
            breaks.push_back(true);
            used = 0;
        } else {
            breaks.push_back(m_items.empty());
        }
        m_items.push_back(item);
        used += full;
    };

    for (Run& run : m_runs) {
        if (run.node) {
            if (run.node->visible())
                place(run.node, false);
            continue;
        }
        std::vector<int> extents;
        int line_height = measure_text(run.font, run.text, -1, &extents).height;
        // Each run is split only after the earlier ones are placed, since `used` is then the
        // indent of its first line.
        std::vector<Piece> pieces = split(run, extents, used);
        for (size_t i = 0; i < pieces.size(); ++i) {
            // Pieces from the last layout are reused by position, and a new node is made only when
            // they run out.
            if (i == run.pieces.size()) {
                auto node = std::make_unique<TextWidget>();
                run.pieces.push_back(node.get());
                // Straight to the base: a piece is no inline run.
                Node::add_child(std::move(node), static_cast<int>(children().size()), no_properties(), nullptr, skin_vocabulary::node_type::text);
            }
            const Piece& piece = pieces[i];
            // Extents are cumulative, so a width is a difference: with extents 5, 9, 15, 20 the
            // piece (2, 2) spans 9 to 20 and is 11 wide. An empty piece gets width 0.
            int left = piece.start > 0 ? extents[piece.start - 1] : 0;
            int right = piece.length > 0 ? extents[piece.start + piece.length - 1] : left;
            TextWidget& node = *run.pieces[i];
            node.set_text(run.text.substr(piece.start, piece.length));
            node.set_font(run.font);
            node.set_color(run.color);
            if (node.design_size() != Point { right - left, line_height }) {
                node.set_design_size(Point { right - left, line_height });
                node.invalidate_layout();
            }
            place(&node, piece.breaks_line);
        }
        // Each delete must shorten run.pieces through remove_child, or this loop would not end.
        while (run.pieces.size() > pieces.size()) {
            TextWidget* surplus = run.pieces.back();
            delete surplus; // takes itself out of the run through remove_child
        }
    }

    m_flowing = false;

    for (size_t i = 0; i < m_items.size(); ++i) {
        // The first item opens a line whatever the flags say, so m_lines.back() below exists.
        if (i == 0 || breaks[i])
            m_lines.push_back(Line { static_cast<int>(i), static_cast<int>(i), 0, 0 });
        Line& line = m_lines.back();
        line.end = static_cast<int>(i) + 1;
        line.width += full_width(*m_items[i]);
    }

    for (size_t l = 0; l < m_lines.size(); ++l) {
        const Line& line = m_lines[l];
        // Negative when the line is wider than the node; right-aligned and centred lines then
        // start left of the node's edge.
        int spare = width - line.width;
        int n = line.end - line.first;
        int start = 0;
        bool justify = false;
        switch (m_horizontal_align) {
        case TextWidget::Right:
            start = spare;
            break;
        case TextWidget::Center:
            start = spare / 2;
            break;
        case TextWidget::Justify:
            // The last line is not stretched, and n > 1 also keeps the division by n - 1 below
            // from being one by zero.
            justify = l + 1 < m_lines.size() && n > 1;
            break;
        default:
            break;
        }
        int cursor = 0;
        for (int k = 0; k < n; ++k) {
            Node& item = *m_items[line.first + k];
            // Multiplying before dividing spreads the rounding: a spare of 10 over 4 items gives
            // shifts 0, 3, 6 and 10, so the last item ends exactly at the right edge.
            int shift = justify ? k * spare / (n - 1) : 0;
            set_x_width(item, position().x + start + cursor + shift + item.border_min().x,
                item.horizontal_measure().preferred);
            cursor += full_width(item);
        }
    }
}

// --- Vertical layout and measures. -----------------------------------------------------------

void RichTextWidget::measure_lines()
{
    for (Line& line : m_lines) {
        line.height = 0;
        for (int i = line.first; i < line.end; ++i)
            line.height = std::max(line.height, full_height(*m_items[i]));
    }
}

// Stacks the lines from the top, centre or bottom of the node, then places each item within its
// line's height by its vertical anchor.
void RichTextWidget::layout_vertical()
{
    measure_lines();
    int total = 0;
    for (const Line& line : m_lines)
        total += line.height;
    int height = size().height;
    int y = 0;
    if (m_vertical_align == TextWidget::VCenter)
        y = std::max((height - total) / 2, 0);
    else if (m_vertical_align == TextWidget::Bottom)
        y = std::max(height - total, 0);
    y += position().y;
    // Lines below the node are placed too (and cut by the clip), so that no piece is left
    // standing where an earlier layout put it.
    for (const Line& line : m_lines) {
        for (int i = line.first; i < line.end; ++i) {
            Node& item = *m_items[i];
            // The line height less the item's own borders. With a line of 30, borders of 2 and 4
            // and a preferred 10, room is 24: centring moves the item down by 7, the far side by
            // 14, and BothSide stretches it to 24.
            int room = line.height - item.border_min().y - item.border_max().y;
            int preferred = item.vertical_measure().preferred;
            int top = y + item.border_min().y;
            int h = preferred;
            switch (item.anchor_y()) {
            case Anchor::Center:
            case Anchor::CenterNoSize:
                top += (room - preferred) / 2;
                break;
            case Anchor::MaxSide:
            case Anchor::MaxSideNoSize:
                top += room - preferred;
                break;
            case Anchor::BothSide:
                h = room;
                break;
            default:
                break;
            }
            set_y_height(item, top, std::max(h, 0));
        }
        y += line.height;
    }
}

// The design width is a floor for both values. Growing raises only the preferred width, to that of
// all runs side by side on one line: a design of 50 with a node of 30 and a text of 80 gives
// preferred 110, minimum 50.
void RichTextWidget::measure_horizontal(Measure& measure)
{
    Point design = design_size();
    measure.preferred = std::max(measure.preferred, design.x);
    measure.minimum = std::max(measure.minimum, design.x);
    if (!m_grow)
        return;
    int sum = 0;
    for (const Run& run : m_runs) {
        if (run.node)
            sum += run.node->visible() ? full_width(*run.node) : 0;
        else
            sum += measure_text(run.font, run.text, -1, nullptr).width;
    }
    measure.preferred = std::max(measure.preferred, sum);
}

void RichTextWidget::measure_vertical(Measure& measure)
{
    Point design = design_size();
    measure.preferred = std::max(measure.preferred, design.y);
    measure.minimum = std::max(measure.minimum, design.y);
    if (!m_grow)
        return;
    // Uses the lines of the latest horizontal layout. When remove_child has cleared them the total
    // is 0, and the design height stands.
    measure_lines();
    int total = 0;
    for (const Line& line : m_lines)
        total += line.height;
    measure.preferred = std::max(measure.preferred, total);
}

// --- Drawing. --------------------------------------------------------------------------------

void RichTextWidget::draw(RenderSurface& surface, Point offset)
{
    const Rect saved = surface.clip();
    // Intersecting with the clip already set means the node can narrow its parent's clip but not
    // widen it.
    Rect own = intersection(saved, Rect::from(offset, size()));
    if (own.is_empty())
        return;
    surface.set_clip(own);
    Node::draw(surface, offset);
    surface.set_clip(saved);
}
