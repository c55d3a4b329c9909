// Text entry over an edit node: the control's form of the text, typing round trips, the keys
// of the box, window mode while editing, and the input panel preference.

#include "tests/shell/ShellFixture.h"

#include "platform/MessageLoop.h"
#include "runtime/Registry.h"
#include "shell/EditBox.h"
#include "shell/GameBase.h"
#include "shell/SdlScreen.h"
#include "skin/EditWidget.h"
#include "skin/Properties.h"
#include "skin/TextEntry.h"
#include "skin/TextWidget.h"
#include "render/Text.h"

#include <SDL2/SDL.h>

namespace {

// Virtual keys of the device.
constexpr int VK_BACK = 8, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_RIGHT = 39, VK_DELETE = 46;

// A return that is already there is not doubled, and one without a line feed after it is dropped,
// as at the end of the second text.
TEST(EditBox, ControlFormHasCarriageReturnsBeforeLineFeeds)
{
    EXPECT_EQ(EditBox::control_form(u"a\nb"), u"a\r\nb");
    EXPECT_EQ(EditBox::control_form(u"a\r\nb\r"), u"a\r\nb");
    EXPECT_EQ(EditBox::control_form(u""), u"");
}

TEST(EditBox, KeysMoveTheCaretAndEditTheText)
{
    // True makes a multi-line box. The text is then six units long, a b \r \n c d, so the caret
    // starts at its end and the second line begins at 4.
    EditBox box(true);
    box.set_text(EditBox::control_form(u"ab\ncd"));
    box.select(6, 6);
    EXPECT_EQ(box.text(), u"ab\r\ncd");

    box.on_key(VK_HOME); // start of the second line
    EXPECT_EQ(box.caret(), 4);
    // Takes out both \r and \n, which moves the caret from 4 to 2. Removing only one would leave
    // half a line break in the text.
    box.on_key(VK_BACK); // the line break goes as one
    EXPECT_EQ(box.text_without_returns(), u"abcd");
    EXPECT_EQ(box.caret(), 2);
    // Return arrives as \r alone and is stored as \r\n; the caret lands behind it at 4, from where
    // Left goes back to 2.
    box.on_char(u'\r'); // a new line in a multi-line box
    EXPECT_EQ(box.text(), u"ab\r\ncd");
    box.on_key(VK_LEFT); // over the line break in one step
    EXPECT_EQ(box.caret(), 2);
    // Works forwards from 2 and also takes the pair as one.
    box.on_key(VK_DELETE);
    EXPECT_EQ(box.text(), u"abcd");
    box.on_key(VK_END);
    EXPECT_EQ(box.caret(), 4);
    box.on_key(VK_RIGHT); // at the end: stays
    EXPECT_EQ(box.caret(), 4);
    box.on_char(u'!');
    EXPECT_EQ(box.text(), u"abcd!");
    // Asking clears the mark, so the second call finds no change until the text is edited again.
    EXPECT_TRUE(box.take_change());
    EXPECT_FALSE(box.take_change());

    // Typing replaces a selection; control characters are not text.
    box.select(0, 2);
    box.on_char(u'X');
    EXPECT_EQ(box.text(), u"Xcd!");
    EXPECT_FALSE(box.on_char(u'\t'));

    // A single-line box refuses Return both as a key and as a character.
    EditBox line(false);
    EXPECT_FALSE(line.takes_key(13)) << "Return belongs to the screen in a single line";
    EXPECT_FALSE(line.on_char(u'\r'));
}

TEST(EditBox, ControlASelectsEverythingAndControlBackspaceDeletesTheWordBeforeTheCaret)
{
    using Control = EditBox::Control;
    EditBox box(false);
    box.set_text(u"berlin, state of");
    // The text has 16 characters, so this is its end. The deletions below leave 14, then 8, then
    // none.
    box.select(16, 16);
    EXPECT_FALSE(box.takes_key('A')) << "A alone is a letter for the screen";
    ASSERT_TRUE(box.takes_key('A', Control::Held));
    box.on_key(VK_BACK, Control::Held);
    EXPECT_EQ(box.text(), u"berlin, state ");
    box.on_key(VK_BACK, Control::Held); // the space before the caret goes with the word
    EXPECT_EQ(box.text(), u"berlin, ");
    EXPECT_EQ(box.caret(), 8);
    EXPECT_TRUE(box.take_change());
    // The comma belongs to the word before it, so "berlin, " goes in one step.
    box.on_key(VK_BACK, Control::Held);
    EXPECT_EQ(box.text(), u"");
    EXPECT_TRUE(box.take_change());
    box.on_key(VK_BACK, Control::Held); // nothing left: nothing happens
    EXPECT_EQ(box.text(), u"");
    EXPECT_FALSE(box.take_change());

    // The caret starts inside the text, at 3, to show that Control+A selects from 0 to 9 wherever
    // it was.
    box.set_text(u"sao paulo");
    box.select(3, 3);
    box.on_key('A', Control::Held);
    EXPECT_EQ(box.selection_start(), 0);
    EXPECT_EQ(box.caret(), 9);
    EXPECT_EQ(box.text(), u"sao paulo") << "selecting changes no text";
    box.on_char(u'z');
    EXPECT_EQ(box.text(), u"z") << "typing replaces the whole text";
    // With a selection, Control+Backspace deletes just the selection.
    box.set_text(u"ab cd");
    // Only the "d" is selected. Deleting by word from the same caret would have taken "cd".
    box.select(4, 5);
    box.on_key(VK_BACK, Control::Held);
    EXPECT_EQ(box.text(), u"ab c");
}

class TextEntryTest : public ShellTest {
protected:
    void SetUp() override
    {
        // Has to come first: the application pointer is empty until start() has created the
        // object.
        start();
        application->use_window(false);
        application->use_display(0);
        node = new TextWidget;
        // The node lies at (10, 10)-(180, 140) of the 480 x 640 screen.
        node->set_borders(Point { 10, 10 }, Point { 300, 500 });
        // From here on the root owns the node; the fixture's pointer only looks at it and is valid
        // as long as the root keeps its child.
        root.add_child(std::unique_ptr<Node>(node), 0, properties, nullptr, u"text");
        application->push_screen(&root, ScreenLayer::Full, ScreenChange::Instant);
    }
    // Puts typed text into SDL's queue, as a keyboard or an input method would. SDL copies the
    // event, so the local one may go, but nothing handles it before drain() runs the main loop.
    // Text longer than the event's small field is cut off.
    void push_text(const char* utf8)
    {
        SDL_Event event {};
        event.type = SDL_TEXTINPUT;
        SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
        SDL_PushEvent(&event);
    }
    // Queues a press and its release; only the type changes in between, so both carry the same
    // key.
    void push_key(SDL_Keycode key)
    {
        SDL_Event event {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
        event.type = SDL_KEYUP;
        SDL_PushEvent(&event);
    }

    // Declared before the root, so it is destroyed after the root and the children that were added
    // with it.
    Properties properties;
    ProbeScreen root;
    TextWidget* node { nullptr };
};

TEST_F(TextEntryTest, TypedTextComesBackToTheNodeWithoutCarriageReturns)
{
    node->set_text(u"a\nb");
    // Opens the box over the node with the node's text in control form: "a\nb" becomes four units,
    // which is why the caret at the end stands at 4.
    application->set_edit(node, EditBoxUse::Create);
    GameBase& window = application->window();
    ASSERT_NE(window.edit_box(), nullptr);
    EXPECT_EQ(window.edit_box()->text(), u"a\r\nb");
    EXPECT_EQ(window.edit_box()->caret(), 4) << "the caret at the end";
    EXPECT_EQ(window.display(), nullptr) << "editing runs in window mode";
    EXPECT_EQ(window.edit_box()->position(), node->position());
    EXPECT_EQ(window.edit_box()->size(), node->size());

    // Step by step the second line reads "bcé", "bc", "bcd", and after Home ">bcd". The é is two
    // bytes in UTF-8, yet one Backspace removes it whole.
    push_text("cé");
    push_key(SDLK_BACKSPACE);
    push_text("d");
    push_key(SDLK_HOME);
    push_text(">");
    // The events are only queued up to here; checked earlier, the node would still hold its old
    // text.
    drain();
    EXPECT_EQ(node->text(), u"a\n>bcd");
    EXPECT_TRUE(root.chars.empty()) << "typed text goes to the box, not the screen";
    EXPECT_TRUE(root.keys.empty());

    // A change of the node from elsewhere refreshes the box.
    node->set_text(u"new");
    // Naming the node that is already being edited takes its text over again instead of leaving
    // the old one in the box.
    application->set_edit(node, EditBoxUse::Create);
    EXPECT_EQ(window.edit_box()->text(), u"new");

    // A null node ends the edit.
    application->set_edit(nullptr, EditBoxUse::Create);
    EXPECT_EQ(window.edit_box(), nullptr);
    EXPECT_NE(window.display(), nullptr) << "the display comes back";
}

TEST_F(TextEntryTest, TheBoxIsDrawnOverTheNodeWhileEditing)
{
    node->set_text(u"Hi");
    application->set_edit(node, EditBoxUse::Create);
    GameBase& window = application->window();
    EXPECT_EQ(node->position(), (Point { 10, 10 }));
    // The far corner (180, 140) less the near one (10, 10).
    EXPECT_EQ(node->size(), (Size { 170, 130 }));
    // Sent rather than posted, so the painting is done when the call returns and the screen can be
    // read right after it.
    platform::send_message(window.window(), platform::WM_PAINT, 0, 0);
    // What the window shows: the box's white background over the node, the red screen around.
    auto shown = PixelBuffer::create(480, 640);
    window.screen()->read_screen(*shown);
    // This point is just inside the node's far corner at (180, 140), so the background must reach
    // that far. The next two lie outside the node, where 0xF800, full red in 5-6-5 bits, is the
    // probe screen's default colour.
    EXPECT_EQ(shown->at(170, 130), 0xFFFF);
    EXPECT_EQ(shown->at(5, 5), 0xF800);
    EXPECT_EQ(shown->at(200, 300), 0xF800);
    // Somewhere in the box's first line is the text, drawn in the node's colour (black).
    bool text_drawn = false;
    // Searches a small area at the start of the first line instead of exact places, so the check
    // does not hang on the shapes of the letters. SOLID_BIT is masked out because black may carry
    // it.
    for (int y = 10; y < 40 && !text_drawn; ++y) {
        for (int x = 10; x < 60 && !text_drawn; ++x)
            text_drawn = (shown->at(x, y) & ~SOLID_BIT) == 0;
    }
    EXPECT_TRUE(text_drawn);
    application->set_edit(nullptr, EditBoxUse::Create);
}

TEST_F(TextEntryTest, EndingAnEditWithThePanelUpRaisesItForTheNext)
{
    application->set_edit(node, EditBoxUse::Create);
    application->window().set_input_panel_up(true);
    application->set_edit(nullptr, EditBoxUse::Create);
    // Starts as 0, so the 1 expected below can only come from the registry. It still holds 1 at
    // the second read, which makes the 0 there just as telling.
    uint32_t stored = 0;
    ASSERT_TRUE(reg_get_dword(MAKER_KEY, u"SIPPreference", stored));
    EXPECT_EQ(stored, 1u);
    EXPECT_FALSE(application->window().input_panel_up());

    // Nothing here touches the panel: the preference stored when the last edit ended raises it.
    application->set_edit(node, EditBoxUse::Create);
    EXPECT_TRUE(application->window().input_panel_up()) << "raised by itself";
    // The opposite way: ending an edit with the panel down stores 0.
    application->window().set_input_panel_up(false);
    application->set_edit(nullptr, EditBoxUse::Create);
    ASSERT_TRUE(reg_get_dword(MAKER_KEY, u"SIPPreference", stored));
    EXPECT_EQ(stored, 0u);
}

TEST_F(TextEntryTest, InputMethodCompositionShowsUntilItIsTyped)
{
    node->set_text(u"Oslo ");
    application->set_edit(node, EditBoxUse::Create);
    SDL_Event event {};
    // SDL sends this for text an input method is still composing; the finished text comes as
    // SDL_TEXTINPUT, which push_text() queues.
    event.type = SDL_TEXTEDITING;
    SDL_strlcpy(event.edit.text, "にほ", sizeof event.edit.text);
    SDL_PushEvent(&event);
    drain();
    GameBase& window = application->window();
    EXPECT_EQ(window.edit_box()->composition(), u"にほ");
    EXPECT_EQ(node->text(), u"Oslo ") << "unfinished text is not the node's";
    // The finished text takes the place of the composition instead of being added to it: にほ must
    // not stay in front of 日本.
    push_text("日本");
    drain();
    EXPECT_EQ(node->text(), u"Oslo 日本");
    EXPECT_TRUE(window.edit_box()->composition().empty());
    application->set_edit(nullptr, EditBoxUse::Create);
}

TEST_F(TextEntryTest, GoldenEditBox)
{
    // Font and colour are set before the box opens and are fixed here, so that the golden picture
    // depends on no default of the node.
    node->set_font(make_font(FontDescriptor(u"DejaVu Sans", 10, 1)));
    node->set_color(Color { 0, 0, 96, 255 });
    node->set_text(u"Oslo");
    application->set_edit(node, EditBoxUse::Create);
    GameBase& window = application->window();
    // Set on the box directly, so no event has to be drained before painting. The picture then
    // shows the node's text and unfinished text together.
    window.edit_box()->set_composition(u"ber");
    platform::send_message(window.window(), platform::WM_PAINT, 0, 0);
    auto shown = PixelBuffer::create(480, 640);
    window.screen()->read_screen(*shown);
    // The corner holds the whole node, which ends at (180, 140), with a strip of the screen around
    // it; a box drawn too large would show up there.
    auto corner = PixelBuffer::create(200, 160);
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 200; ++x)
            corner->at(x, y) = shown->at(x, y);
    }
    check_golden("shell", "edit_box", *corner);
    application->set_edit(nullptr, EditBoxUse::Create);
}

class EditNodeTest : public TextEntryTest, public EditListener {
protected:
    void SetUp() override
    {
        // The base builds the application and pushes the root to which the edit is added.
        TextEntryTest::SetUp();
        edit = new EditWidget;
        // The second point is measured from the right and bottom edges: 480 - 20 = 460 and 640 -
        // 400 = 240. The edit therefore covers (20, 200)-(460, 240), clear of the text node above
        // it.
        edit->set_borders(Point { 20, 200 }, Point { 20, 400 });
        edit->set_listener(this);
        root.add_child(std::unique_ptr<Node>(edit), 1, properties, nullptr, u"edit");
        application->tick(0.01); // lays the new child out
    }
    // Keeps the text of every report in order, so a test can look at the last one without fixing
    // how many there were.
    void text_changed(EditWidget& changed) override { texts.push_back(changed.text()); }
    void push_button(SDL_EventType type, int x, int y)
    {
        SDL_Event event {};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }

    EditWidget* edit { nullptr };
    std::vector<String> texts;
};

// ProbeScreen takes presses itself; the edit is pressed the way its parent would pass it on.
TEST_F(EditNodeTest, PressingAnEditOpensTheBoxAndTypingReachesItsListener)
{
    // (30, 210) lies inside the edit.
    edit->on_pointer_button(ButtonEvent { 30, 210, 0, true, false });
    EXPECT_EQ(TextEntry::current().focused_edit(), edit);
    GameBase& window = application->window();
    ASSERT_NE(window.edit_box(), nullptr);
    EXPECT_EQ(window.edit_node(), edit);
    EXPECT_EQ(window.edit_box()->position(), (Point { 20, 200 }));

    push_text("Oslo");
    push_key(SDLK_BACKSPACE);
    drain();
    EXPECT_EQ(edit->text(), u"Osl");
    ASSERT_FALSE(texts.empty());
    // Typing and Backspace may be reported separately; only the last report has to match the final
    // text.
    EXPECT_EQ(texts.back(), u"Osl");

    // Hiding the edit ends editing, and the display comes back.
    edit->set_visible(false);
    // No drain() is needed: hiding the edit has closed the box by the time set_visible() returns.
    EXPECT_EQ(window.edit_box(), nullptr);
    EXPECT_EQ(TextEntry::current().focused_edit(), nullptr);
    EXPECT_NE(window.display(), nullptr);
}

}

TEST(EditBox, ALongLineShowsWhatTheWholeLineShowsAroundTheCaret)
{
    // The box draws a long line from the first character that can show; it must show what
    // the whole line, scrolled to keep the caret in view, shows there.
    const Font font = make_font(FontDescriptor(u"DejaVu Sans", 10, 1));
    const Color ink { 0x1b, 0x2b, 0x3d, 255 }, paper { 0xf4, 0xf8, 0xfb, 255 };
    String text;
    // The piece is 24 characters long, so 125 of them make exactly 3000 and the first caret below
    // stands at the very end. Pairs such as AV and To are kerned in many fonts, so starting to
    // draw at a wrong character could shift the letters after it.
    while (text.size() < 3000)
        text += u"AVAWAY To fjord Weather ";
    std::vector<int> extents;
    // Entry i is the right edge of character i, measured from the start of the line; the caret
    // before character n is therefore at entry n - 1.
    measure_text(font, text, -1, &extents);
    const Point position { 10, 10 };
    const Size size { 200, 20 };
    // The end, the middle and two places near the start, where there is little or nothing to
    // scroll.
    for (int caret : { 3000, 1517, 40, 3 }) {
        EditBox box(false);
        box.set_font(font);
        box.set_colors(ink, paper);
        box.set_text(text);
        box.select(caret, caret);
        box.move(position, size);
        // Both surfaces get the same background first, so the comparison over the full area also
        // catches anything drawn outside the box.
        RenderSurface drawn({ 240, 40 }), expected({ 240, 40 });
        drawn.fill_color({ 0, 0 }, { 240, 40 }, Color { 90, 40, 40, 255 });
        expected.fill_color({ 0, 0 }, { 240, 40 }, Color { 90, 40, 40, 255 });
        box.draw(drawn);

        const int caret_x = caret > 0 ? extents[caret - 1] : 0;
        // The text starts one column inside the box, so up to 198 nothing scrolls. At 500 the line
        // moves by 302, and the caret lands at 10 + 1 + 500 - 302 = 209, the last column of a box
        // that ends before 210.
        const int scroll = std::max(0, caret_x - (size.width - 2));
        expected.set_clip({ position.x, position.y, position.x + size.width, position.y + size.height });
        expected.fill_color(position, size, paper);
        // The whole line is drawn from its first character, in an area as wide as the text, so
        // nothing but the clip set above cuts it.
        draw_text(font, expected, ink, text, { position.x + 1 - scroll, position.y }, { extents.back() + 2, font.height() },
            ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
        expected.fill_color({ position.x + 1 + caret_x - scroll, position.y }, { 1, font.height() }, ink);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 240; ++x)
                ASSERT_EQ(drawn.view()->at(x, y), expected.view()->at(x, y)) << "caret " << caret << " at " << x << "," << y;
        // The position the box reports has to follow the same scrolling as the picture.
        EXPECT_EQ(box.caret_position(), (Point { position.x + 1 + caret_x - scroll, position.y }));
    }
}
