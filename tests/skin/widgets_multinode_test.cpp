// The switcher node: one child shown at a time, the movie's timing (only while on screen),
// clicks on the shown child button, the listener, the label for every child button and the
// "delay" numbers.

#include "tests/skin/WidgetsTesting.h"

#include "skin/ButtonWidget.h"
#include "skin/MultiNodeWidget.h"
#include "skin/TextWidget.h"

#include <limits>

namespace {

// Loads a small skin with one switcher, drives it by direct calls or by pointer, key and tick
// events sent to the root, and checks which children show afterwards. The fixture builds the skin
// and turns the visible children into a string of ids. The listener turns its callbacks into
// strings in one list, so comparing that list checks arguments and order together. Tests that use
// the listener attach it after loading, so the list starts with what the test itself does.
class RecordingListener : public MultiNodeListener {
public:
    bool clicked(MultiNodeWidget& multinode, Point point) override
    {
        calls.push_back("clicked " + std::to_string(point.x) + "," + std::to_string(point.y));
        // The move happens inside the callback, so "clicked" is already in the list when next()
        // reports the new current child.
        if (move_on)
            multinode.next(SelectionCause::Click);
        // The answer is true even when move_on is unset, and the shown child then stays.
        return true;
    }
    void current_changed(MultiNodeWidget& multinode, SelectionCause cause) override
    {
        calls.push_back("current " + std::to_string(multinode.current()) + (cause == SelectionCause::Click ? " by click" : ""));
    }
    void press_changed(MultiNodeWidget&, Point, bool cancelled) override
    {
        calls.push_back(cancelled ? "press cancelled" : "press");
    }

    std::vector<std::string> calls;
    bool move_on { false };
};

using Calls = std::vector<std::string>;

}

class Switcher : public WidgetFixture {
protected:
    // Puts the switcher inside a panel so that a test can take it off screen by hiding its parent.
    // The screen is 100 x 100, so the pen events at (50, 50) fall in its middle.
    MultiNodeWidget& load(const std::string& attributes, const std::string& children)
    {
        load_screen("<skin><node name=\"Screen\"><node id=\"panel\"><multinode id=\"switch\" " + attributes + ">"
                + children + "</multinode></node></node></skin>",
            { 100, 100 });
        auto* multinode = dynamic_cast<MultiNodeWidget*>(m_root.find(u"switch"));
        EXPECT_NE(multinode, nullptr);
        return *multinode;
    }

    // The ids of the children that show.
    static std::string shown(const MultiNodeWidget& multinode)
    {
        std::string ids;
        for (const Node* child : multinode.children()) {
            // Ids are joined with a space, so two children showing at once give "a b" and fail a
            // comparison with a single id.
            if (child->visible())
                ids += (ids.empty() ? "" : " ") + to_utf8(child->id());
        }
        return ids;
    }

    RecordingListener m_listener;
};

TEST_F(Switcher, ShowsOnlyTheFirstChildAfterLoading)
{
    MultiNodeWidget& multinode = load("", "<node id=\"a\"/><node id=\"b\"/><node id=\"c\"/>");
    EXPECT_EQ(multinode.entry_count(), 3);
    EXPECT_EQ(shown(multinode), "a");
    multinode.set_listener(&m_listener);
    multinode.select(2, SelectionCause::Program);
    EXPECT_EQ(shown(multinode), "c");
    multinode.select(2, SelectionCause::Program);
    // Three children have the indexes 0 to 2, so 7 names none and must leave child 2 current.
    multinode.select(7, SelectionCause::Program);
    multinode.next(SelectionCause::Program);
    EXPECT_EQ(shown(multinode), "a") << "after the last comes the first";
    EXPECT_EQ(m_listener.calls, (Calls { "current 2", "current 0" })) << "selecting the shown child or none is nothing";
}

TEST_F(Switcher, MovieShowsEachChildForItsDelayOnlyOnScreen)
{
    // Child 0 has its own half second, child 1 the switcher's second. Steps of 1/8 s add up
    // exactly, so the frames can be counted.
    MultiNodeWidget& multinode = load("movie=\"1\" delay=\"1.0\"", "<node id=\"a\" delay=\"0.5\"/><node id=\"b\"/>");
    EXPECT_EQ(multinode.entry_delay(0), 0.5);
    // -1 marks a child without a delay of its own; the switcher's 1.0 then counts for it.
    EXPECT_EQ(multinode.entry_delay(1), -1.0);
    std::string frames;
    auto run = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            m_root.tick(0.125);
            // The digit is taken after the tick, so a tick that completes a delay already shows
            // the next child.
            frames += std::to_string(multinode.current());
        }
    };
    run(24);
    // 24 ticks are 3 s. Child 0 has used up its 0.5 s at tick 4, which therefore reads 1 and
    // leaves three zeros; child 1 then holds for 8 ticks, and the next run of zeros has its full
    // four.
    EXPECT_EQ(frames, "000111111110000111111110");
    // Off screen (its panel hidden) the movie stands still, and goes on where it stopped.
    m_root.find(u"panel")->set_visible(false);
    frames.clear();
    run(16);
    EXPECT_EQ(frames, "0000000000000000");
    m_root.find(u"panel")->set_visible(true);
    frames.clear();
    run(4);
    // Child 0 had only just come up when the panel was hidden, so it still has its whole 0.5 s;
    // had the 2 s off screen counted, the change would come before the fourth tick.
    EXPECT_EQ(frames, "0001");
}

TEST_F(Switcher, AMovieOnScreenAsksForTheTickOfItsNextFrame)
{
    MultiNodeWidget& multinode = load("movie=\"1\" delay=\"1.0\"", "<node id=\"a\" delay=\"0.5\"/><node id=\"b\"/>");
    EXPECT_DOUBLE_EQ(m_root.idle_tick_period(), 0.5);
    m_root.tick(0.125);
    // The period is what remains of the shown child's delay: 0.5 - 0.125.
    EXPECT_DOUBLE_EQ(m_root.idle_tick_period(), 0.375);
    for (int i = 0; i < 3; ++i)
        m_root.tick(0.125);
    EXPECT_EQ(multinode.current(), 1);
    EXPECT_DOUBLE_EQ(m_root.idle_tick_period(), 1.0) << "the switcher's own delay";
    m_root.find(u"panel")->set_visible(false);
    EXPECT_EQ(m_root.idle_tick_period(), std::numeric_limits<double>::infinity()) << "off screen it stands still";
}

TEST_F(Switcher, ClickOnTheShownButtonShowsTheNextWithoutListener)
{
    MultiNodeWidget& multinode = load("",
        "<button id=\"off\"><color id=\"#normal\"/></button><button id=\"on\"><color id=\"#normal\"/></button>");
    m_root.on_pointer_button(pen_event(50, 50, true));
    m_root.on_pointer_button(pen_event(50, 50, false));
    EXPECT_EQ(shown(multinode), "on");
    // The same spot now hits the second button, because the first is hidden, and the step from the
    // last child wraps to the first.
    m_root.on_pointer_button(pen_event(50, 50, true));
    m_root.on_pointer_button(pen_event(50, 50, false));
    EXPECT_EQ(shown(multinode), "off");
}

TEST_F(Switcher, ListenerDecidesClicksAndHearsPresses)
{
    MultiNodeWidget& multinode = load("",
        "<button id=\"off\"><color id=\"#normal\"/></button><button id=\"on\"><color id=\"#normal\"/></button>");
    multinode.set_listener(&m_listener);
    m_root.on_pointer_button(pen_event(50, 50, true));
    m_root.on_pointer_button(pen_event(50, 50, false));
    EXPECT_EQ(shown(multinode), "off") << "the listener did not move on";
    m_listener.move_on = true;
    m_root.on_pointer_button(pen_event(50, 50, true));
    m_root.on_pointer_button(pen_event(50, 50, false));
    EXPECT_EQ(shown(multinode), "on");
    // Each pen down and up gives two press reports, and the click follows the second.
    EXPECT_EQ(m_listener.calls,
        (Calls { "press", "press", "clicked 50,50", "press", "press", "clicked 50,50", "current 1 by click" }));
}

TEST_F(Switcher, ClickOnAButtonThatIsNotShownDoesNothing)
{
    // The second button is hidden and cannot be hit; it is made to click by its key, which a
    // hidden child is not offered either, so it is shown first while the switcher still
    // points at the first child.
    MultiNodeWidget& multinode = load("",
        "<button id=\"off\"><color id=\"#normal\"/></button>"
        "<button id=\"on\" bind_key=\"Enter\"><color id=\"#normal\"/></button>");
    multinode.set_listener(&m_listener);
    // Setting the visibility directly goes round select(), so current stays 0 while both buttons
    // show.
    multinode.children()[1]->set_visible(true);
    m_root.on_key(key_event(KeyEnter, true));
    m_root.on_key(key_event(KeyEnter, false));
    EXPECT_EQ(multinode.current(), 0);
    EXPECT_EQ(m_listener.calls, (Calls { "press", "press" })) << "no click reaches the listener";
}

TEST_F(Switcher, GivesItsTextToEveryChildButton)
{
    MultiNodeWidget& multinode = load("text=\"Units\"",
        "<button id=\"off\"><text id=\"#text\" font=\"10 0 0 0 DejaVu Sans\"/></button>"
        "<button id=\"on\"><text id=\"#text\" font=\"10 0 0 0 DejaVu Sans\"/></button>");
    // The loop includes the second button, which is hidden at this point and must have its label
    // all the same.
    for (const Node* child : multinode.children()) {
        auto* label = dynamic_cast<TextWidget*>(child->find(u"#text"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), u"Units");
    }
}

TEST_F(Switcher, RemovingTheShownChildShowsTheOneAtItsPlace)
{
    MultiNodeWidget& multinode = load("", "<node id=\"a\"/><node id=\"b\"/><node id=\"c\"/>");
    multinode.select(2, SelectionCause::Program);
    // Deleting a node takes it out of its parent. With two children left index 2 is gone, so the
    // switcher falls back to 0, not to the neighbour at 1.
    delete multinode.children()[2];
    EXPECT_EQ(multinode.entry_count(), 2);
    EXPECT_EQ(multinode.current(), 0);
    EXPECT_EQ(shown(multinode), "a");
    // Each deletion moves the rest down one place, so index 0 is right both times.
    delete multinode.children()[0];
    delete multinode.children()[0];
    EXPECT_EQ(multinode.entry_count(), 0);
    // With no child left, neither time nor next() may move current away from 0.
    m_root.tick(5.0);
    multinode.next(SelectionCause::Program);
    EXPECT_EQ(multinode.current(), 0);
}

TEST_F(Switcher, AChildPutInFrontKeepsTheShownChildCurrent)
{
    MultiNodeWidget& multinode = load("", "<node id=\"a\"/><node id=\"b\"/>");
    multinode.select(1, SelectionCause::Program);
    auto front = std::make_unique<Node>();
    Node* added = front.get();
    multinode.add_child(std::move(front), 0, m_properties, nullptr, u"node");
    EXPECT_FALSE(added->visible());
    EXPECT_EQ(shown(multinode), "b");
    // The shown child was at index 1 and the insertion in front pushed it to 2, so current has to
    // move with it.
    EXPECT_EQ(multinode.current(), 2) << "current names the child that shows";
    multinode.next(SelectionCause::Program);
    EXPECT_EQ(multinode.children()[0], added);
    EXPECT_TRUE(added->visible()) << "after the last child comes the first";
}

TEST(SwitcherDelay, ParsesDecimalNumbersOnly)
{
    struct Case {
        const char16_t* text;
        std::optional<double> seconds;
    };
    // A sign, a bare leading or trailing point and an exponent are accepted, but the number must
    // take up the whole text: a unit, a leading space, hexadecimal or the words for infinity and
    // not-a-number give no value.
    const Case cases[] = {
        { u"0.5", 0.5 },
        { u"+2", 2.0 },
        { u"-1e-1", -0.1 },
        { u".25", 0.25 },
        { u"3.", 3.0 },
        { u"1E2", 100.0 },
        { u"", std::nullopt },
        { u"abc", std::nullopt },
        { u"1.5s", std::nullopt },
        { u" 1", std::nullopt },
        { u"inf", std::nullopt },
        { u"nan", std::nullopt },
        { u"+-1", std::nullopt },
        { u"0x10", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MultiNodeWidget::parse_delay(c.text), c.seconds) << to_utf8(c.text);
}
