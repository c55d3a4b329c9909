// The button node: pen and key presses, clicks and their resolution, drags with a remainder,
// the look children, the label, and presses that end because the button is hidden.

#include "tests/skin/WidgetsTesting.h"

#include "skin/ButtonWidget.h"
#include "skin/TextWidget.h"

#include <sstream>

namespace {

// Sends pen and key events to the root of a small screen and checks what the button under it
// reports and shows. Going through the root brings event routing and pen capture into the test.
// The fixture loads the screen and attaches a listener that writes each call down as a string, so
// comparing the whole list checks the order and number of calls as well as their points. The
// visible state children tell how the button looks. The layout is fixed, which is why the points
// can be plain numbers.
std::string text_of(Point p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// Writes down every call in order; dragged leaves `keep` unused.
class RecordingListener : public ButtonListener {
public:
    bool clicked(ButtonWidget&, Point point) override
    {
        calls.push_back("clicked " + text_of(point));
        return true;
    }
    // The word is taken from the button's own state, so the button must have changed that state
    // before it calls the listener.
    void press_changed(ButtonWidget& button, Point point, bool cancelled) override
    {
        calls.push_back(std::string(button.pressed() ? "pressed " : "released ") + text_of(point)
            + (cancelled ? " cancelled" : ""));
    }
    // Whatever is put in remainder counts as unused movement, and the button adds it to the delta
    // of its next drag.
    void dragged(ButtonWidget&, Point point, Point delta, Point& remainder) override
    {
        calls.push_back("dragged " + text_of(point) + " by " + text_of(delta));
        remainder = keep;
    }

    std::vector<std::string> calls;
    Point keep;
};

using Calls = std::vector<std::string>;

}

class Button : public WidgetFixture {
protected:
    // A screen 100 x 100 whose panel holds one button of 40 x 20 at (10, 10), so its centre
    // is (30, 20). `children` are the button's own children.
    ButtonWidget& load(const std::string& button_attributes, const std::string& children)
    {
        // The button covers columns 10 to 49 and rows 10 to 29. The tests pick their points inside
        // and outside by these bounds.
        load_screen("<skin><node name=\"Screen\"><node id=\"panel\"><button id=\"btn\" "
            "anchor_x=\"MIN_SIDE\" anchor_y=\"MIN_SIDE\" design_size=\"40 20\" border_min=\"10 10\" "
                + button_attributes + ">" + children + "</button></node></node></skin>",
            { 100, 100 });
        auto* button = dynamic_cast<ButtonWidget*>(m_root.find(u"btn"));
        EXPECT_NE(button, nullptr);
        // Every load makes a new button, so the listener is attached each time. Calls recorded
        // earlier stay in the list until a test clears them.
        button->set_listener(&m_listener);
        return *button;
    }

    ButtonWidget& load_standard(const std::string& button_attributes = "")
    {
        return load(button_attributes,
            "<color id=\"#normal\" color=\"#0000FF\"/><color id=\"#pressed\" color=\"#FF0000\"/>"
            "<color id=\"#disabled\" color=\"#808080\"/><text id=\"#text\" font=\"10 0 0 0 DejaVu Sans\"/>");
    }

    // Which state child shows: the ids of the visible ones among the three.
    std::string look(ButtonWidget& button)
    {
        std::string shown;
        // A state child the skin does not define is null and is skipped. Two visible children
        // would give both ids, so a result with one id also proves the others hidden.
        for (Node* child : { button.normal_child(), button.pressed_child(), button.disabled_child() }) {
            if (child && child->visible())
                shown += (shown.empty() ? "" : " ") + to_utf8(child->id());
        }
        return shown;
    }

    RecordingListener m_listener;
};

TEST_F(Button, PenPressedAndReleasedInsideClicks)
{
    ButtonWidget& button = load_standard();
    EXPECT_EQ(look(button), "#normal");
    EXPECT_TRUE(m_root.on_pointer_button(pen_event(20, 15, true)));
    EXPECT_EQ(look(button), "#pressed");
    // Another point than the press, on the button's last row and still inside, so it counts as a
    // click.
    EXPECT_TRUE(m_root.on_pointer_button(pen_event(48, 29, false)));
    EXPECT_EQ(look(button), "#normal");
    // The press first reports a drag of zero length. On letting go, the release is reported before
    // the click.
    EXPECT_EQ(m_listener.calls, (Calls { "dragged 20,15 by 0,0", "pressed 20,15", "released 48,29", "clicked 48,29" }));
    EXPECT_EQ(m_root.captured_child(), nullptr) << "the release ends the capture";
}

TEST_F(Button, PenMovedOutsideAndReleasedDoesNotClick)
{
    ButtonWidget& button = load_standard();
    m_root.on_pointer_button(pen_event(20, 15, true));
    // The pen is outside the button here, yet the move still reaches it, because the press
    // captured the pen.
    m_root.on_pointer_move(move_event(70, 60));
    m_root.on_pointer_button(pen_event(70, 60, false));
    // The delta is 70 - 20 = 50 and 60 - 15 = 45. Leaving the button and letting go is an ordinary
    // release, not a cancelled one.
    EXPECT_EQ(m_listener.calls,
        (Calls { "dragged 20,15 by 0,0", "pressed 20,15", "dragged 70,60 by 50,45", "released 70,60" }));
    EXPECT_FALSE(button.pressed());
}

TEST_F(Button, DragRemainderComesBackWithTheNextMove)
{
    load_standard();
    m_root.on_pointer_button(pen_event(20, 15, true));
    // The listener uses only part of the first move; the rest is counted again in the next.
    m_listener.keep = Point { 3, 0 };
    m_root.on_pointer_move(move_event(30, 15));
    m_listener.keep = Point {};
    m_root.on_pointer_move(move_event(32, 16));
    EXPECT_EQ(m_listener.calls[2], "dragged 30,15 by 10,0");
    // The pen moved by 2,1 since the last event, and the 3,0 left over is added: 5,1. Entries 0
    // and 1 of the list are the press.
    EXPECT_EQ(m_listener.calls[3], "dragged 32,16 by 5,1");
}

TEST_F(Button, HiddenWhilePressedEndsThePressWithoutClick)
{
    // Hiding the button itself and hiding the panel it is in must both end the press once,
    // cancelled, and the pen's later release inside must not click.
    for (const char16_t* hidden : { u"btn", u"panel" }) {
        SCOPED_TRACE(to_utf8(hidden));
        // Both rounds share one listener, so the first round's calls would otherwise show up in
        // the second.
        m_listener.calls.clear();
        ButtonWidget& button = load_standard();
        m_root.on_pointer_button(pen_event(20, 15, true));
        m_root.find(hidden)->set_visible(false);
        m_root.on_pointer_button(pen_event(20, 15, false));
        // The cancelled release carries the pen's last point. It stands in the list once, so the
        // real release added nothing.
        EXPECT_EQ(m_listener.calls, (Calls { "dragged 20,15 by 0,0", "pressed 20,15", "released 20,15 cancelled" }));
        EXPECT_FALSE(button.pressed());
        m_root.find(hidden)->set_visible(true);
        EXPECT_EQ(look(button), "#normal") << "shown again, it is not pressed";
    }
}

TEST_F(Button, BoundKeyClicksAtTheCentre)
{
    ButtonWidget& button = load_standard("bind_key=\"SOFT_LEFT\"");
    EXPECT_EQ(button.bound_key(), KeySoftLeft);
    EXPECT_FALSE(m_root.on_key(key_event(KeySoftRight, true))) << "another key is not the button's";
    EXPECT_TRUE(m_root.on_key(key_event(KeySoftLeft, true)));
    EXPECT_EQ(look(button), "#pressed");
    KeyEvent repeat = key_event(KeySoftLeft, true);
    // A repeat of a held key: the button takes the event but does not report a second press.
    repeat.first = false;
    EXPECT_TRUE(m_root.on_key(repeat));
    EXPECT_TRUE(m_root.on_key(key_event(KeySoftLeft, false)));
    // A key has no position, so the centre stands in for it: 10 + 40 / 2 = 30 and 10 + 20 / 2 =
    // 20. Unlike a pen press, it sends no drag first.
    EXPECT_EQ(m_listener.calls, (Calls { "pressed 30,20", "released 30,20", "clicked 30,20" }));
}

TEST_F(Button, KeyHeldWhileHiddenIsLetGo)
{
    // The key's release never reaches a hidden button, so hiding must end the key's press.
    ButtonWidget& button = load_standard("bind_key=\"Enter\"");
    m_root.on_key(key_event(KeyEnter, true));
    button.set_visible(false);
    m_root.on_key(key_event(KeyEnter, false));
    button.set_visible(true);
    EXPECT_FALSE(button.pressed());
    EXPECT_EQ(look(button), "#normal");
    EXPECT_EQ(m_listener.calls, (Calls { "pressed 30,20", "released 30,20 cancelled" }));
}

TEST_F(Button, UnknownOrNoKeyNameBindsNothing)
{
    // Three ways to end up without a key: a name in the wrong case, an empty name and no attribute
    // at all.
    for (const char* attributes : { "string.bind_key=\"soft_left\"", "bind_key=\"\"", "" }) {
        ButtonWidget& button = load_standard(attributes);
        EXPECT_EQ(button.bound_key(), KeyNone) << attributes;
        // An unbound button holds KeyNone, so an event with that same value must not be taken for
        // its key.
        EXPECT_FALSE(m_root.on_key(key_event(KeyNone, true))) << attributes;
    }
}

TEST_F(Button, OnlyNormalChildStaysShownWhilePressed)
{
    // There is no #pressed child to switch to, so hiding #normal would leave the button blank.
    ButtonWidget& button = load("", "<color id=\"#normal\" color=\"#0000FF\"/>");
    m_root.on_pointer_button(pen_event(20, 15, true));
    EXPECT_TRUE(button.pressed());
    EXPECT_EQ(look(button), "#normal");
}

TEST_F(Button, LabelGoesToTheTextChild)
{
    ButtonWidget& button = load_standard("text=\"btnGo\"");
    auto* text = dynamic_cast<TextWidget*>(button.find(u"#text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), u"btnGo") << "a key without a translation shows itself";
    button.set_text(u"Stop");
    EXPECT_EQ(button.text(), u"Stop");
    EXPECT_EQ(text->text(), u"Stop");
    text->set_text(u"changed behind the button's back");
    // The button compares with the label it keeps itself, not with the child's text, so a repeated
    // label is not passed on and the child's own change survives.
    button.set_text(u"Stop");
    EXPECT_EQ(text->text(), u"changed behind the button's back") << "the same label again changes nothing";
}

TEST_F(Button, WorksWithoutListener)
{
    ButtonWidget& button = load_standard();
    // Press, drag, release and click would each call the listener; with none attached the events
    // must still be taken and the state kept.
    button.set_listener(nullptr);
    EXPECT_TRUE(m_root.on_pointer_button(pen_event(20, 15, true)));
    m_root.on_pointer_move(move_event(25, 15));
    EXPECT_TRUE(m_root.on_pointer_button(pen_event(25, 15, false)));
    EXPECT_FALSE(button.pressed());
}
