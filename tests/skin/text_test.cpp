// The text node: its attributes, the dictionary look-up, growing, wrapping with an ellipsis,
// and that an unchanged text costs nothing.

#include "tests/skin/SkinFixture.h"

#include "render/Text.h"
#include "skin/NodeRegistry.h"
#include "skin/TextWidget.h"

#include <algorithm>

namespace {

// Builds a skin holding one text node, lays the tree out at chosen sizes, and checks the node by
// its getters, by the root's dirty and layout_pending flags, or by the ink it leaves on a white
// surface. The fixture owns the Properties and the root; load fills both and hands back a
// reference into that tree. Sizes, line breaks and pixels depend on the layout, so lay_out comes
// between load and such checks. Expected text sizes are measured at run time, which keeps glyph
// widths out of the tests.
void register_test_types()
{
    // The registry outlives a single test, and other tests add and remove types, so each name is
    // checked every time rather than once per program.
    if (!is_node_type_registered(u"node"))
        register_node_type(u"node", &make_node<Node>);
    if (!is_node_type_registered(u"text"))
        register_node_type(u"text", &make_node<TextWidget>);
}

void lay_out(Node& root, int width, int height)
{
    // Width goes before height: a wrapped text breaks its lines at the width, and its height
    // follows from those breaks.
    set_x_width(root, 0, width);
    set_y_height(root, 0, height);
}

// The columns [first, last] holding ink (pixels other than white) in rows [top, bottom), or
// (-1, -1) when there is none.
std::pair<int, int> ink_columns(const RenderSurface& surface, int top, int bottom)
{
    int first = -1, last = -1;
    const PixelBuffer& pixels = *surface.view();
    // The row range is cut to the picture, so a caller may ask for rows beyond the surface and
    // simply finds no ink there.
    for (int y = std::max(top, 0); y < std::min(bottom, pixels.height()); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            // SOLID_BIT is masked out before comparing, so a white pixel counts as blank whether
            // or not that bit is set.
            if ((pixels.at(x, y) & ~SOLID_BIT) != 0xFFDF) {
                // The -1 start needs its own case here, because min would keep it; for last, max
                // replaces it by itself. Ink at column 5 and then at column 3 gives { 3, 5 }, both
                // ends included.
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return { first, last };
}

const char* const font = "10 0 0 0 DejaVu Sans";

}

class TextNode : public SkinFixture {
protected:
    // The types must be known before load, which creates the nodes by their type names.
    TextNode() { register_test_types(); }

    // Both arguments are pasted into the XML as they are, so callers write complete, quoted
    // attributes. Each call loads into the same Properties and root; tests use a returned
    // reference only until their next load.
    TextWidget& load(const std::string& text_attributes, const std::string& root_attributes = "")
    {
        std::string source = "<skin><node name=\"S\" " + root_attributes + "><text id=\"t\" font=\"" + font + "\" "
            + text_attributes + "/></node></skin>";
        // EXPECT rather than ASSERT, because the fatal macros return without a value and cannot
        // stand in a function that returns a reference.
        EXPECT_TRUE(properties.load_skin(from_utf8(compile(source)), display()));
        EXPECT_TRUE(root.load_from_skin(properties, u"S"));
        return *static_cast<TextWidget*>(root.find(u"t"));
    }

    // Declared before root and therefore destroyed after it, so it outlives the nodes that were
    // loaded from it.
    Properties properties;
    Node root;
};

TEST_F(TextNode, ReadsItsAttributes)
{
    TextWidget& text = load(R"(text="key" color="#102030" halign="RIGHT" valign="BOTTOM" wrap="1" ellipsis="1" grow="1")");
    EXPECT_EQ(text.text(), u"key");
    EXPECT_EQ(text.color(), (Color { 0x10, 0x20, 0x30, 255 }));
    EXPECT_EQ(text.horizontal_align(), TextWidget::Right);
    EXPECT_EQ(text.vertical_align(), TextWidget::Bottom);
    EXPECT_TRUE(text.wraps());
    EXPECT_TRUE(text.ellipsis());
    EXPECT_TRUE(text.grow());
    ASSERT_NE(text.font().rep(), nullptr);
    EXPECT_EQ(text.font().rep()->descriptor().face, u"DejaVu Sans");

    struct Case { const char16_t* word; int horizontal; int vertical; };
    // Each word goes through both parsers. One that an axis does not know gives 1, the same as
    // CENTER and VCENTER: TOP is 1 horizontally but 0 vertically. Lower-case "left" gives 1 on
    // both axes, so case matters.
    const Case words[] = { { u"LEFT", 0, 1 }, { u"CENTER", 1, 1 }, { u"JUSTIFY", 3, 1 }, { u"TOP", 1, 0 },
        { u"VCENTER", 1, 1 }, { u"left", 1, 1 }, { u"", 1, 1 } };
    for (const auto& c : words) {
        EXPECT_EQ(TextWidget::parse_horizontal_align(c.word), c.horizontal) << to_utf8(c.word);
        EXPECT_EQ(TextWidget::parse_vertical_align(c.word), c.vertical) << to_utf8(c.word);
    }
}

TEST_F(TextNode, TextIsAKeyOfTheDictionary)
{
    // The entry has to be there before load, since the look-up happens while the node is built;
    // loading a skin afterwards keeps it.
    properties.assign({ { u"btnBack", u"Zurück" } }, u"german.lng");
    TextWidget& translated = load(R"(text="btnBack")");
    EXPECT_EQ(translated.text(), u"Zurück");
    TextWidget& unknown = load(R"(text="NoSuchKey")");
    EXPECT_EQ(unknown.text(), u"NoSuchKey");

    // set_text_of reaches the node with the id, at any depth, as given (not translated).
    root.set_text_of(u"t", u"btnBack");
    EXPECT_EQ(unknown.text(), u"btnBack");
    // An id that no node has is ignored and leaves the other texts alone.
    root.set_text_of(u"other", u"x");
    EXPECT_EQ(unknown.text(), u"btnBack");
}

TEST_F(TextNode, GrowingTextAndTheTwoAnchors)
{
    // No anchors are given, so the node stretches with its parent, and growing shows up only in
    // what it reports as its preferred width.
    TextWidget& stretched = load(R"(text="Weather" grow="1")");
    lay_out(root, 200, 40);
    EXPECT_EQ(stretched.size().width, 200) << "stretching wins over the text width";
    int width = stretched.text_extent().width;
    ASSERT_GT(width, 20);
    EXPECT_EQ(stretched.horizontal_measure().preferred, width);
    EXPECT_EQ(stretched.horizontal_measure().minimum, 0) << "without grow_min the minimum stays";

    // Anchored to one side on both axes, the node takes its size from the text instead of from the
    // parent.
    TextWidget& sized = load(R"(text="Weather" grow="1" grow_min="1" anchor_x="MIN_SIDE" anchor_y="MIN_SIDE")");
    lay_out(root, 200, 40);
    EXPECT_EQ(sized.size().width, width);
    EXPECT_EQ(sized.size().height, sized.text_extent().height);
    EXPECT_EQ(sized.horizontal_measure().minimum, width);
    lay_out(root, width / 2, 40);
    EXPECT_EQ(sized.size().width, width / 2) << "limited by the parent";

    // A longer text makes the node wider at the next layout.
    sized.set_text(u"Weather forecast");
    EXPECT_TRUE(root.layout_pending());
    lay_out(root, 400, 40);
    EXPECT_GT(sized.size().width, width);
}

TEST_F(TextNode, WrappedTextMeasuresItsLinesAtTheWidth)
{
    TextWidget& text = load(R"(text="one two three four" wrap="1" grow="1" anchor_y="MIN_SIDE")");
    // Wide enough for a single line, so text_extent gives the height of one line and the full
    // unwrapped width, both used below.
    lay_out(root, 1000, 200);
    int line = text.text_extent().height;
    EXPECT_EQ(text.lines().size(), 1u);
    EXPECT_EQ(text.size().height, line);
    // A third of the one-line width forces at least three lines: a text 90 wide gets 30, and two
    // lines could hold only 60 of it.
    int narrow = text.text_extent().width / 3;
    lay_out(root, narrow, 200);
    EXPECT_GE(text.lines().size(), 3u);
    EXPECT_EQ(text.size().height, static_cast<int>(text.lines().size()) * line)
        << "the height follows the new line breaks within the same layout run";
}

TEST_F(TextNode, EllipsisWithWrapEndsInALoneEllipsis)
{
    // Three wrapped lines in a box two and a half lines high: two lines, then "…" at the bottom.
    TextWidget& text = load(R"(text="mmmmmm mmmmmm mmmmmm" wrap="1" halign="LEFT" valign="TOP")");
    // Measured with the node's own font, before render loads the node anew and this reference is
    // no longer used.
    int word = measure_text(text.font(), u"mmmmmm", -1, nullptr).width;
    int line = measure_text(text.font(), u"m", -1, nullptr).height;
    int dots = measure_text(text.font(), u"\u2026", -1, nullptr).width;
    // The checks below tell an ellipsis from a line of text by its width alone, so a word has to
    // be clearly wider than the dots.
    ASSERT_GT(word, 2 * dots);
    // Room for one word and a few spare pixels but not for two words, which puts each of the three
    // on its own line.
    int width = word + 4;
    auto render = [&](bool ellipsis, int height) {
        TextWidget& node = load(std::string(R"(text="mmmmmm mmmmmm mmmmmm" wrap="1" halign="LEFT" valign="TOP" ellipsis=")")
            + (ellipsis ? "1" : "0") + "\"");
        lay_out(root, width, height);
        // All three lines are kept with or without the ellipsis; leaving one out happens when
        // drawing.
        EXPECT_EQ(node.lines().size(), 3u);
        // Taller than any box used here, so ink that escapes below the box lands on the surface
        // and is found.
        RenderSurface surface(Size { width, 3 * line + 10 });
        surface.fill_color(Point {}, surface.size(), Color { 255, 255, 255, 255 });
        Node::draw_node(root, surface, Point {});
        return surface;
    };
    (void)text;

    int half = line / 2;
    RenderSurface cut = render(true, 2 * line + half);
    EXPECT_NE(ink_columns(cut, 0, line).first, -1);
    EXPECT_NE(ink_columns(cut, line, 2 * line).first, -1);
    auto band = ink_columns(cut, 2 * line, 2 * line + half);
    ASSERT_NE(band.first, -1) << "the ellipsis is drawn at the bottom";
    EXPECT_LE(band.second - band.first + 1, dots) << "only the ellipsis, not the third line";
    EXPECT_EQ(ink_columns(cut, 2 * line + half, 3 * line + 10).first, -1) << "nothing below the box";

    RenderSurface clipped = render(false, 2 * line + half);
    auto third = ink_columns(clipped, 2 * line, 2 * line + half);
    EXPECT_GT(third.second - third.first + 1, dots) << "without ellipsis the third line is drawn, clipped";
    EXPECT_EQ(ink_columns(clipped, 2 * line + half, 3 * line + 10).first, -1);

    RenderSurface exact = render(true, 2 * line);
    EXPECT_NE(ink_columns(exact, line, 2 * line).first, -1);
    EXPECT_EQ(ink_columns(exact, 2 * line, 3 * line + 10).first, -1) << "two whole lines fit: no ellipsis";
}

TEST_F(TextNode, TheSameTextTwiceCostsNothing)
{
    TextWidget& text = load(R"(text="Hello" grow="1")");
    lay_out(root, 100, 30);
    RenderSurface surface(Size { 100, 30 });
    // Layout and drawing clear the two flags; without this clean start the checks below could not
    // tell which call set them.
    Node::draw_node(root, surface, Point {});
    ASSERT_FALSE(root.dirty());
    ASSERT_FALSE(root.layout_pending());

    // Each setter gets the value it already holds and must notice that nothing changed.
    text.set_text(u"Hello");
    text.set_color(text.color());
    text.set_font(text.font());
    EXPECT_FALSE(root.dirty());
    EXPECT_FALSE(root.layout_pending());

    // The colour comes before the new text, because the text sets layout_pending and would hide
    // whether the colour did.
    text.set_color(Color { 1, 2, 3, 255 });
    EXPECT_TRUE(root.dirty());
    EXPECT_FALSE(root.layout_pending()) << "a colour is only drawn again";
    text.set_text(u"Hello!");
    EXPECT_TRUE(root.layout_pending()) << "a growing text is measured again";
}

TEST_F(TextNode, VerticalCentringCanStartAboveTheBox)
{
    // Without a valign the text is centred vertically. The block of four lines is three lines
    // taller than the box, so its top falls above it.
    TextWidget& text = load(R"(text="mm mm mm mm" wrap="1" halign="LEFT")", R"(id="root")");
    int line = measure_text(text.font(), u"m", -1, nullptr).height;
    int word = measure_text(text.font(), u"mm", -1, nullptr).width;
    lay_out(root, word + 2, line);
    ASSERT_EQ(text.lines().size(), 4u);
    // Four lines centred in one line's height: the second line lands in the box, clipped to it.
    RenderSurface surface(Size { word + 2, 3 * line });
    surface.fill_color(Point {}, surface.size(), Color { 255, 255, 255, 255 });
    // Drawn one line down on a surface three lines high, which leaves a blank line above and below
    // the box to catch unclipped ink.
    Node::draw_node(root, surface, Point { 0, line });
    EXPECT_EQ(ink_columns(surface, 0, line).first, -1) << "nothing above the box";
    EXPECT_NE(ink_columns(surface, line, 2 * line).first, -1);
    EXPECT_EQ(ink_columns(surface, 2 * line, 3 * line).first, -1) << "nothing below the box";
}
