// The alphabet ruler: which letters its items show for the room it has, and which letter
// lies under the stylus. Every letter item is 12 pixels high and the table keeps 4 pixels
// free at either end of the ruler button.

#include "tests/skin/WidgetsTesting.h"

#include "skin/AlphabetRuler.h"
#include "skin/ButtonWidget.h"
#include "skin/NodeExceptions.h"
#include "skin/NodeRegistry.h"
#include "skin/TextWidget.h"

namespace {

// Binds an AlphabetRuler to a small skin, gives it letters and a height, and checks which letters
// its items show and which events reach its listener. The ruler is bound first. Letters and layout
// may then come in either order, and items exist once both are there. Pointer events enter at the
// root and come back through the ruler's button as reports, which Reports collects. Heights are
// mostly written as n * 12 + 8, the room for n items plus both borders.
const char* const ruler_skin = R"(<skin>
  <node name="Search" id="search">
    <button id="ruler_button"><color id="#normal" color="#808080"/></button>
    <vtable id="ruler_table" border_min="0 4" border_max="0 4"/>
  </node>
  <text name="AlphabetRulerText" design_size="0 12" font="8 0 0 0 DejaVu Sans"/>
</skin>)";

class Reports : public RulerListener {
public:
    // Keeps a copy, since the event is passed by reference and is read only after the call.
    void on_ruler(AlphabetRuler&, const RulerEvent& event) override { events.push_back(event); }
    std::vector<RulerEvent> events;
};

// Gives consecutive letters from A on, so 26 is the largest count that stays within A to Z. A
// count of 0 gives an empty list.
std::vector<String> alphabet(int count)
{
    std::vector<String> letters;
    for (int i = 0; i < count; ++i)
        letters.push_back(String(1, static_cast<char16_t>(u'A' + i)));
    return letters;
}

}

class Ruler : public SkinFixture {
protected:
    // The ASSERTs sit in load because a constructor cannot contain them directly. A failure there
    // ends load but not the test.
    Ruler()
    {
        register_widget_types(false);
        load(ruler_skin);
    }

    // Can be called again within a test to replace the skin and the tree. A ruler must then be
    // bound to the new tree.
    void load(const std::string& source)
    {
        ASSERT_TRUE(properties.load_skin(from_utf8(compile(source)), display()));
        ASSERT_TRUE(root.load_from_skin(properties, u"Search"));
    }

    // One frame's layout: the items that a new height brings are laid out in the same frame.
    void lay_out(int height)
    {
        set_x_width(root, 0, 20);
        set_y_height(root, 0, height);
    }

    std::vector<String> shown() const
    {
        std::vector<String> texts;
        for (TextWidget* item : ruler.items())
            texts.push_back(item->text());
        return texts;
    }

    // x is fixed at the middle of the 20 pixel width, so y alone picks the letter. Passing false
    // sends the release.
    void press(int y, bool pressed = true)
    {
        root.on_pointer_button(ButtonEvent { 10, y, 0, pressed, false });
    }

    Properties properties;
    Node root;
    Reports reports;
    // Declared last, so it is destroyed first, while the buttons it lets go of and the listener it
    // points to still exist.
    AlphabetRuler ruler { &reports, u"AlphabetRulerText" };
};

TEST_F(Ruler, TwentySixLettersInRoomForThirteenShowEveryOther)
{
    ruler.bind(root, properties);
    EXPECT_EQ(ruler.item_height(), 12);
    EXPECT_EQ(ruler.second_button(), nullptr) << "the second button may be left out";
    ruler.set_letters(alphabet(26));
    EXPECT_TRUE(ruler.items().empty()) << "no room before the first layout";

    lay_out(13 * 12 + 8);
    std::vector<String> expected;
    // 26 letters on 13 items make a step of 2: A, C, E and so on up to Y. Z has no item of its
    // own.
    for (int i = 0; i < 26; i += 2)
        expected.push_back(String(1, static_cast<char16_t>(u'A' + i)));
    EXPECT_EQ(shown(), expected);
    ASSERT_EQ(ruler.table()->children().size(), 13u);
    // The thirteenth item starts at 148 and ends at 160, exactly 4 pixels above the button's lower
    // end at 164.
    EXPECT_EQ(ruler.items().back()->position().y, 4 + 12 * 12);
    EXPECT_EQ(ruler.items().back()->size().width, 20);

    // Sliding reaches every letter, the last one at the table's bottom edge, and positions
    // beyond the table map to its first and last letters.
    struct Case { int y; int index; };
    // The table reaches from 4 to 160, which is 6 pixels per letter. So y 10 gives 6 / 6 = 1 and y
    // 154 gives 150 / 6 = 25, while 0 and 300 are held to the first and last index.
    const Case cases[] = { { 4, 0 }, { 4 + 6, 1 }, { 4 + 155, 25 }, { 4 + 150, 25 }, { 0, 0 }, { 300, 25 } };
    for (const auto& c : cases)
        EXPECT_EQ(ruler.letter_at(c.y), c.index) << "y " << c.y;

    press(4 + 155);
    ASSERT_FALSE(reports.events.empty());
    EXPECT_EQ(reports.events.back().index, 25);
    // The stylus is on the item that shows Y, yet the letter reported is Z: reports go by position
    // and not by the item's text.
    EXPECT_EQ(reports.events.back().letter, u"Z");
    EXPECT_TRUE(reports.events.back().button_pressed);
    EXPECT_TRUE(reports.events.back().pen_down);
    // 12 pixels into the table at 6 per letter is index 2, the letter C.
    root.on_pointer_move(MoveEvent { 10, 4 + 12, 10 });
    EXPECT_EQ(reports.events.back().letter, u"C") << "a drag reports the letter it reaches";
    press(4 + 12, false);
    EXPECT_EQ(reports.events.back().letter, u"C");
    EXPECT_FALSE(reports.events.back().button_pressed);
    EXPECT_FALSE(reports.events.back().pen_down);
}

TEST_F(Ruler, FewLettersAllShowAndNoLettersShowNothing)
{
    ruler.bind(root, properties);
    lay_out(10 * 12 + 8);
    // The height is known already, so the items appear at once, without another layout.
    ruler.set_letters({ u"B", u"M", u"W" });
    EXPECT_EQ(shown(), (std::vector<String> { u"B", u"M", u"W" }));
    lay_out(10 * 12 + 8);
    // The room ends at 124, so 131 lies below it and gives the last of the three letters.
    EXPECT_EQ(ruler.letter_at(4 + 127), 2);

    ruler.set_letters({});
    EXPECT_TRUE(ruler.items().empty());
    EXPECT_TRUE(ruler.table()->children().empty()) << "the removed items left the table";
    // Counted just before the press, so that earlier reports cannot matter.
    size_t before = reports.events.size();
    press(50);
    press(50, false);
    EXPECT_EQ(reports.events.size(), before) << "no letter, no report";
}

TEST_F(Ruler, ATallerRulerButtonMakesRoomForMoreItems)
{
    ruler.bind(root, properties);
    ruler.set_letters(alphabet(8));
    // The 5 pixels left over are less than an item, so there are still four.
    lay_out(4 * 12 + 8 + 5);
    EXPECT_EQ(shown(), (std::vector<String> { u"A", u"C", u"E", u"G" }));
    lay_out(6 * 12 + 8);
    // Item i shows letter i * 8 / 6, rounded down: 0, 1, 2, 4, 5, 6. D and H are passed over.
    EXPECT_EQ(shown(), (std::vector<String> { u"A", u"B", u"C", u"E", u"F", u"G" }));
    lay_out(20 * 12 + 8);
    EXPECT_EQ(shown(), alphabet(8)) << "no more items than letters";
    lay_out(2 * 12 + 8);
    // Fewer items than before: the surplus ones must go and the rest take new letters, 0 and 8 / 2
    // = 4.
    EXPECT_EQ(shown(), (std::vector<String> { u"A", u"E" }));
    EXPECT_EQ(ruler.table()->children().size(), 2u);
    lay_out(7);
    EXPECT_TRUE(ruler.items().empty()) << "less room than the borders";
}

// A template that may be squeezed to half its height: the items move closer before letters are
// left out, and when some must be, the ASCII letters stay and the others are thinned; sliding
// still reaches every letter, the hidden ones in the band of the item before them.
TEST_F(Ruler, ASqueezedRulerFitsMoreAndKeepsTheAsciiLettersWhole)
{
    load(R"(<skin><node name="Search" id="search">
        <button id="ruler_button"><color id="#normal" color="#808080"/></button>
        <vtable id="ruler_table" border_min="0 4" border_max="0 4"/></node>
        <text name="AlphabetRulerText" design_size="0 12" squeeze_percent="50" font="8 0 0 0 DejaVu Sans"/></skin>)");
    AlphabetRuler squeezed { &reports, u"AlphabetRulerText" };
    squeezed.bind(root, properties);
    ASSERT_EQ(squeezed.item_height(), 12);
    std::vector<String> letters = alphabet(8);
    for (const char16_t* other : { u"\u0141", u"\u0411", u"\u0414", u"\u041C" })
        letters.push_back(other);
    squeezed.set_letters(letters);

    // Room for 10 items at 6 pixels (5 at their full 12): the 8 ASCII letters and 2 others.
    lay_out(10 * 6 + 8);
    std::vector<String> expected = alphabet(8);
    expected.push_back(u"\u0141");
    expected.push_back(u"\u0414");
    std::vector<String> texts;
    for (TextWidget* item : squeezed.items())
        texts.push_back(item->text());
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(squeezed.shown_letters(), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 10 }));

    // Each item's band gives its own letter first; the hidden "Б" lies in the lower half of "Ł"'s band,
    // "М" in the lower half of the last one.
    struct Case { int y; int index; };
    const Case cases[] = { { 4, 0 }, { 4 + 7 * 6 + 3, 7 }, { 4 + 8 * 6 + 1, 8 }, { 4 + 8 * 6 + 4, 9 },
        { 4 + 9 * 6 + 1, 10 }, { 4 + 9 * 6 + 5, 11 }, { 0, 0 }, { 300, 11 } };
    for (const auto& c : cases)
        EXPECT_EQ(squeezed.letter_at(c.y), c.index) << "y " << c.y;

    // Room for 6 only: ASCII letters alone, evenly thinned.
    lay_out(6 * 6 + 8);
    EXPECT_EQ(squeezed.shown_letters(), (std::vector<int> { 0, 1, 2, 4, 5, 6 }));
    // Room for every letter: no squeeze needed beyond what fits.
    lay_out(12 * 12 + 8);
    EXPECT_EQ(squeezed.items().size(), 12u);
}

TEST_F(Ruler, BindingNeedsTheButtonAndTheTable)
{
    struct Case {
        const char* body;
        const char16_t* missing;
    };
    // Each body lacks one of the two required parts. In the third the id exists but belongs to a
    // plain node, which counts as missing because it is not a button.
    const Case cases[] = {
        { R"(<vtable id="ruler_table"/>)", u"ruler_button" },
        { R"(<button id="ruler_button"/>)", u"ruler_table" },
        { R"(<node id="ruler_button"/><vtable id="ruler_table"/>)", u"ruler_button" },
    };
    for (const auto& c : cases) {
        load(std::string("<skin><node name=\"Search\" id=\"search\">") + c.body + "</node></skin>");
        // A new ruler for each case, destroyed at the end of the round, before the next load
        // replaces the tree.
        AlphabetRuler lonely(&reports, u"AlphabetRulerText");
        try {
            lonely.bind(root, properties);
            // Without this a bind that does not throw would pass unnoticed, since the checks stand
            // in the catch block.
            ADD_FAILURE() << c.body << " was bound";
        } catch (const tavlo::NodeNotFound& error) {
            // The error carries the parent's id, "search", and not its name, "Search".
            EXPECT_EQ(error.parent_id(), u"search");
            EXPECT_EQ(error.child_name(), c.missing) << c.body;
        }
    }

    // A second button reports like the first; a missing template gives no items at all.
    load(R"(<skin><node name="Search" id="search"><button id="ruler_button"/><button id="ruler_button2"/>
        <vtable id="ruler_table"/></node></skin>)");
    AlphabetRuler untemplated(&reports, u"NoSuchTemplate");
    untemplated.bind(root, properties);
    ASSERT_NE(untemplated.second_button(), nullptr);
    EXPECT_NE(untemplated.second_button()->listener(), nullptr);
    // The item height comes from the template, so without one it is 0, and a room of any height
    // must then give no items.
    EXPECT_EQ(untemplated.item_height(), 0);
    untemplated.set_letters(alphabet(5));
    lay_out(200);
    EXPECT_TRUE(untemplated.items().empty());
}

TEST_F(Ruler, ARulerThatGoesAwayLetsGoOfItsButtons)
{
    auto* button = dynamic_cast<ButtonWidget*>(root.find(u"ruler_button"));
    ASSERT_NE(button, nullptr);
    {
        AlphabetRuler shortlived(&reports, u"AlphabetRulerText");
        shortlived.bind(root, properties);
        // The fixture's own ruler is not bound in this test, so this listener can only come from
        // the short-lived one.
        EXPECT_NE(button->listener(), nullptr);
    }
    EXPECT_EQ(button->listener(), nullptr);
    EXPECT_EQ(button->size_listener(), nullptr);
    // The button outlives the ruler, and a press and a new height would both call into the
    // destroyed ruler if either pointer had stayed.
    press(20);
    lay_out(100);
}
