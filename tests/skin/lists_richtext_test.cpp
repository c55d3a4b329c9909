// The rich text node: its flow of text pieces and inline nodes into lines, justification,
// the vertical placement by anchor, and new text through set_text_of.

#include "tests/skin/WidgetsTesting.h"

#include "render/Text.h"
#include "skin/NodeRegistry.h"
#include "skin/RichTextWidget.h"

namespace {

// Compiles a small skin around one richtext node for each test, lays it out at a chosen size and
// checks the lines, items and positions that come out. A test calls load first and then lay_out,
// and does so again after each change, because lines and positions describe the latest flow. Most
// expected positions are computed from measured text and item sizes, not written as fixed pixels,
// so they hold whatever the exact widths of the font's letters are.
const char* const font = "10 0 0 0 DejaVu Sans";

// An item that is not a text piece gives the marker "<node>", so a misplaced inline node shows up
// as a plain mismatch in a comparison.
std::u16string piece_text(Node* item)
{
    auto* text = dynamic_cast<TextWidget*>(item);
    return text ? text->text() : u"<node>";
}

}

class RichText : public SkinFixture {
protected:
    RichText() { register_widget_types(true); }

    // Both strings are pasted into the XML as they are, so they must be well formed. A test that
    // loads twice goes on with the reference from the second call.
    RichTextWidget& load(const std::string& attributes, const std::string& children = "")
    {
        std::string source = std::string("<skin><node name=\"S\"><richtext id=\"rich\" font=\"") + font + "\" "
            + attributes + ">" + children + "</richtext></node></skin>";
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void and this one
        // returns a reference.
        EXPECT_TRUE(properties.load_skin(from_utf8(compile(source)), display()));
        EXPECT_TRUE(root.load_from_skin(properties, u"S"));
        return *dynamic_cast<RichTextWidget*>(root.find(u"rich"));
    }
    // The width goes first, since the height of a wrapped text follows from its width.
    void lay_out(int width, int height)
    {
        set_x_width(root, 0, width);
        set_y_height(root, 0, height);
    }

    // Declared before root, so it is destroyed after the tree that was loaded with it.
    Properties properties;
    Node root;
};

TEST_F(RichText, JustifiedLinesSpreadTheirWordsAndTheLastLineStaysRagged)
{
    RichTextWidget& rich = load(R"(text="aaa bbb ccc ddd eee" wrap="1" halign="JUSTIFY" valign="TOP")");
    lay_out(1000, 100);
    ASSERT_EQ(rich.lines().size(), 1u) << "a wide node takes every word on one line";
    ASSERT_EQ(rich.items().size(), 5u) << "justified text is one piece per word";
    auto* first_piece = dynamic_cast<TextWidget*>(rich.items().front());
    ASSERT_NE(first_piece, nullptr);
    const Font word_font = first_piece->font();
    // Measures with the font taken from a piece itself, so the numbers agree with what the flow
    // used.
    auto width = [&](const char16_t* text) { return measure_text(word_font, text, -1, nullptr).width; };
    // The first four pieces keep their trailing space, so the fifth starts after four words and
    // four spaces.
    EXPECT_EQ(rich.items().back()->position().x, width(u"aaa bbb ccc ddd ")) << "a single line is the last: left-aligned";

    // Room for three words but not four: two lines.
    int room = width(u"aaa bbb ccc") + 4;
    // The 4 extra pixels must not be enough for a space and a fourth word, or there would be no
    // second line to check.
    ASSERT_LT(room, width(u"aaa bbb ccc ddd"));
    lay_out(room, 100);
    ASSERT_EQ(rich.lines().size(), 2u);
    const auto& first = rich.lines()[0];
    const auto& last = rich.lines()[1];
    // first and end are indices into items(), with end one past the last: items 0 to 2 make the
    // first line, 3 and 4 the second.
    ASSERT_EQ(first.end - first.first, 3);
    ASSERT_EQ(last.end - last.first, 2);
    std::vector<std::u16string> words;
    for (Node* item : rich.items())
        words.push_back(piece_text(item));
    // The piece that ends a line has no trailing space. With one, justification would push a blank
    // against the right edge instead of the last letter.
    EXPECT_EQ(words, (std::vector<std::u16string> { u"aaa ", u"bbb ", u"ccc", u"ddd ", u"eee" }));

    // The first line reaches from the left edge to the right edge, its spare room shared out
    // between the words; the last line keeps the words side by side from the left.
    Node& a = *rich.items()[0];
    Node& b = *rich.items()[1];
    Node& c = *rich.items()[2];
    int spare = room - first.width;
    ASSERT_GT(spare, 0);
    EXPECT_EQ(a.position().x, 0);
    // Two gaps share the spare room. The first gets half, rounded down, and the third word must
    // still touch the right edge, so an odd pixel falls to the second gap: 5 spare pixels become 2
    // and 3.
    EXPECT_EQ(b.position().x, a.size().width + spare / 2);
    EXPECT_EQ(c.position().x + c.size().width, room);
    Node& d = *rich.items()[3];
    Node& e = *rich.items()[4];
    EXPECT_EQ(d.position().x, 0);
    EXPECT_EQ(e.position().x, d.size().width);
    EXPECT_EQ(d.position().y, first.height) << "the second line lies below the first";
    EXPECT_EQ(a.position().y, 0);
}

TEST_F(RichText, WithoutWrapALineFeedIsASpace)
{
    // The text attribute is looked up as a key, so texts() gives this entry's value and not "Two".
    // The entry also survives both calls of load.
    properties.assign({ { u"Two", u"one\ntwo" } }, u"english.lng");
    RichTextWidget& rich = load(R"(text="Two" halign="LEFT")");
    lay_out(20, 100);
    ASSERT_EQ(rich.texts(), (std::vector<String> { u"one two" }));
    ASSERT_EQ(rich.lines().size(), 1u) << "a text that does not wrap stays on one line, even when it is too wide";
    ASSERT_EQ(rich.items().size(), 1u);
    EXPECT_EQ(piece_text(rich.items()[0]), u"one two");

    // With wrap the line feed breaks the line.
    RichTextWidget& wrapped = load(R"(text="Two" halign="LEFT" wrap="1")");
    // Far wider than the 20 pixels above, so the line feed and not a lack of room causes the
    // break.
    lay_out(200, 100);
    ASSERT_EQ(wrapped.lines().size(), 2u);
    EXPECT_EQ(piece_text(wrapped.items()[0]), u"one");
    EXPECT_EQ(piece_text(wrapped.items()[1]), u"two");
}

TEST_F(RichText, AlignmentsAndInlineNodesByTheirAnchor)
{
    RichTextWidget& rich = load(R"(text="mid" halign="RIGHT" valign="BOTTOM")",
        R"(<color id="dot" design_size="10 6" anchor_y="CENTER"/><color id="bar" design_size="4 4" anchor_y="MAX_SIDE"/>)");
    lay_out(200, 100);
    ASSERT_EQ(rich.items().size(), 3u);
    Node& dot = *rich.items()[0];
    Node& bar = *rich.items()[1];
    Node& mid = *rich.items()[2];
    EXPECT_EQ(dot.id(), u"dot") << "inline nodes come first, the text after them";
    int line = mid.size().height;
    // Both inline nodes must be lower than the text, so that the text alone sets the line's height
    // and the vertical checks below have room to tell the anchors apart.
    ASSERT_GT(line, 6);
    // The three items lie side by side without gaps, so their widths simply add up.
    int width = 10 + 4 + mid.size().width;
    EXPECT_EQ(dot.position().x, 200 - width) << "right-aligned";
    EXPECT_EQ(mid.position().x + mid.size().width, 200);
    EXPECT_EQ(mid.position().y, 100 - line) << "bottom-aligned";
    EXPECT_EQ(dot.position().y, 100 - line + (line - 6) / 2) << "centred in the line";
    EXPECT_EQ(bar.position().y, 100 - 4) << "at the bottom of the line";

    // A hidden inline node takes no room.
    root.find(u"dot")->set_visible(false);
    // The size is the same as before, so hiding the node must by itself cause a new flow. items()
    // then leaves the node out and its indices shift, which is why bar and mid are held as
    // references.
    lay_out(200, 100);
    EXPECT_EQ(rich.items().size(), 2u);
    EXPECT_EQ(bar.position().x, 200 - 4 - mid.size().width);
}

TEST_F(RichText, SetTextOfKeepsTheInlineNodes)
{
    RichTextWidget& rich = load(R"(text="hello" halign="LEFT" grow="1")", R"(<color id="icon" design_size="10 10"/>)");
    lay_out(200, 100);
    Node* icon = root.find(u"icon");
    ASSERT_EQ(rich.items().size(), 2u);
    // The preferred width is that of the content, the icon's 10 pixels plus the text, and not the
    // 200 pixels of the layout.
    EXPECT_EQ(rich.horizontal_measure().preferred, 10 + rich.items()[1]->size().width);

    root.set_text_of(u"rich", u"bye bye");
    // texts() changes at once, while the new positions wait for the next layout.
    EXPECT_TRUE(root.layout_pending());
    EXPECT_EQ(rich.texts(), (std::vector<String> { u"bye bye" })) << "taken as given, not through the dictionary";
    lay_out(200, 100);
    ASSERT_EQ(rich.items().size(), 2u);
    // The very same node must come back, not a new one made from the skin.
    EXPECT_EQ(rich.items()[0], icon);
    EXPECT_EQ(piece_text(rich.items()[1]), u"bye bye");
    EXPECT_EQ(rich.items()[1]->position().x, 10);
    // One icon and one piece. A piece left over from "hello" would be a third child.
    EXPECT_EQ(rich.children().size(), 2u) << "the old text's piece is gone";

    // Another id leaves the text alone.
    root.set_text_of(u"other", u"x");
    EXPECT_EQ(rich.texts(), (std::vector<String> { u"bye bye" }));
}

TEST_F(RichText, LinesOfRemovedPiecesAreNotMeasured)
{
    // Four lines of pieces, then a new text with one: until the next flow, a vertical measure
    // must not reach for the pieces that went with the old text.
    RichTextWidget& rich = load(R"(text="aaa bbb ccc ddd eee fff ggg hhh" wrap="1" grow="1" halign="JUSTIFY")");
    lay_out(40, 200);
    // Several lines are needed here, so that stale ones would reach past the single new piece.
    ASSERT_GT(rich.lines().size(), 2u);
    root.set_text_of(u"rich", u"x");
    // No lines at all pass as well. The loop fails only for a line whose end lies beyond the items
    // that are left.
    for (const RichTextWidget::Line& line : rich.lines())
        ASSERT_LE(line.end, static_cast<int>(rich.items().size())) << "a line reaches past the items";
    EXPECT_EQ(rich.vertical_measure().preferred, 0) << "no lines until the next flow";
    lay_out(40, 200);
    EXPECT_EQ(rich.lines().size(), 1u);
    EXPECT_EQ(piece_text(rich.items()[0]), u"x");
}

TEST_F(RichText, AWiderFlowDropsTheSurplusPiecesAndKeepsTheRest)
{
    RichTextWidget& rich = load(R"(text="aaa bbb ccc" wrap="1" halign="LEFT")", R"(<color id="icon" design_size="10 10"/>)");
    lay_out(40, 200);
    ASSERT_GT(rich.lines().size(), 2u);
    // Left-aligned text makes one piece per line, unlike justified text with one per word, so a
    // single wide line needs just one of the pieces from the narrow flow.
    lay_out(400, 200);
    ASSERT_EQ(rich.lines().size(), 1u);
    ASSERT_EQ(rich.items().size(), 2u);
    EXPECT_EQ(rich.items()[0], root.find(u"icon"));
    EXPECT_EQ(piece_text(rich.items()[1]), u"aaa bbb ccc");
    // The surplus pieces must leave the children too, not only items().
    EXPECT_EQ(rich.children().size(), 2u);
}
