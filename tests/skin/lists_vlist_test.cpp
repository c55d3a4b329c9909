// The scrolling list under scripted gestures: every press, move and release carries its own
// time stamp and every tick a fixed time step, so each run scrolls exactly alike. The list is
// 200 pixels high and its rows 20, so ten rows fill the window.

#include "tests/skin/WidgetsTesting.h"

#include "render/RenderSurface.h"
#include "skin/NodeRegistry.h"
#include "skin/PenTracker.h"
#include "skin/TextWidget.h"
#include "skin/VListWidget.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const skin_source = R"(<skin>
  <node name="Screen">
    <vlist id="list" SCROLL_BORDERS/>
  </node>
  <node name="Row" design_size="0 20">
    <color id="#vlist_normal" color="#FFFFFF"/>
    <color id="#vlist_pressed" color="#0000FF"/>
    <color id="#vlist_selected" color="#FF0000"/>
    <button id="btn" anchor_x="MAX_SIDE" anchor_y="MIN_SIDE" design_size="20 20">
      <color id="#normal" color="#00FF00"/>
    </button>
  </node>
</skin>)";

class Rows;

// One row: it remembers what it was bound to, and the rows count themselves.
class Row : public VListElement {
public:
    explicit Row(Rows& rows);
    ~Row() override;
    void bind_item(VListWidget&) override;

private:
    Rows& m_rows;
};

// The adapter: `count` items, of which those in `missing` no longer exist.
class Rows : public VListAdapter {
public:
    explicit Rows(Properties& properties)
        : m_properties(properties)
    {
    }

    void item_activated(VListWidget& list, int index) override
    {
        activated.push_back(index);
        // As the search screen does with a chosen row: the list is filled anew at once.
        if (reset_on_activation)
            list.set_item_count(list.item_count() - 1);
    }

    std::unique_ptr<VListElement> create_element(VListWidget&, int index) override
    {
        auto gone = std::find(missing.begin(), missing.end(), index);
        if (gone != missing.end()) {
            // The list drops the item from its count; the next item takes its index.
            missing.erase(gone);
            return nullptr;
        }
        auto row = std::make_unique<Row>(*this);
        EXPECT_TRUE(row->load_from_skin(m_properties, u"Row"));
        ++created;
        return row;
    }

    Properties& m_properties;
    std::vector<int> activated;
    std::vector<int> missing;
    bool reset_on_activation { false };
    std::vector<int> bound;
    int created { 0 };
    int alive { 0 };
    int most_alive { 0 };
};

Row::Row(Rows& rows)
    : m_rows(rows)
{
    m_rows.most_alive = std::max(m_rows.most_alive, ++m_rows.alive);
}

Row::~Row()
{
    --m_rows.alive;
}

void Row::bind_item(VListWidget&)
{
    m_rows.bound.push_back(item_index());
}

std::string source_with(const std::string& borders)
{
    std::string source = skin_source;
    source.replace(source.find("SCROLL_BORDERS"), 14, borders);
    return source;
}

}

class VList : public SkinFixture {
protected:
    void SetUp() override
    {
        register_widget_types(true);
        build("");
    }

    void build(const std::string& borders)
    {
        ASSERT_TRUE(properties.load_skin(from_utf8(compile(source_with(borders))), display()));
        ASSERT_TRUE(root.load_from_skin(properties, u"Screen"));
        list = dynamic_cast<VListWidget*>(root.find(u"list"));
        ASSERT_NE(list, nullptr);
        list->set_adapter(&rows);
    }

    // What a frame does: lay the screen out, then tick it.
    void frame(double seconds = 0.01)
    {
        set_x_width(root, 0, 240);
        set_y_height(root, 0, 200);
        root.tick(seconds);
    }

    void press(int x, int y)
    {
        ButtonEvent event { x, y, m_time, true, false };
        root.on_pointer_button(event);
    }
    void move(int x, int y)
    {
        m_time += 10;
        root.on_pointer_move(MoveEvent { x, y, m_time });
    }
    void release(int x, int y)
    {
        m_time += 10;
        ButtonEvent event { x, y, m_time, false, false };
        root.on_pointer_button(event);
    }
    void key(int code, bool pressed) { root.on_key(KeyEvent { code, pressed, true }); }

    // The items that have elements, in order (-1 for a removed one).
    std::vector<int> shown_items() const
    {
        std::vector<int> items;
        for (const auto& element : list->elements())
            items.push_back(element->item_index());
        return items;
    }

    // Where item 0's top is, whichever rows have elements.
    double content_offset() const { return list->scroll() - 20.0 * (list->first_index() + 1); }

    Node* state(int item, const char16_t* name) { return list->element_of_item(item)->find(name); }

    Properties properties;
    // Before the tree, so that the rows it deletes at the end still find their counter.
    Rows rows { properties };
    Node root;
    VListWidget* list { nullptr };
    int m_time { 1000 };
};

TEST(PenTrackerTest, ThresholdWindowAndVelocity)
{
    PenTracker tracker;
    tracker.start({ 100, 100 });
    tracker.add(109, 91, 10);
    EXPECT_FALSE(tracker.dragging()) << "9 pixels on both axes is still a tap";
    EXPECT_TRUE(tracker.samples().empty());
    tracker.add(100, 110, 20);
    EXPECT_TRUE(tracker.dragging());
    tracker.add(100, 130, 40);
    EXPECT_EQ(tracker.last_step(), (Point { 0, 20 }));
    EXPECT_EQ(tracker.velocity_y(), 0.0) << "20 ms is too short a span to measure";
    tracker.add(100, 150, 70);
    EXPECT_DOUBLE_EQ(tracker.velocity_y(), 40.0 / 50 * 1000);

    // Samples older than 250 ms against the newest are dropped, and at most 25 are kept.
    tracker.add(100, 160, 400);
    ASSERT_EQ(tracker.samples().size(), 1u);
    EXPECT_EQ(tracker.velocity_y(), 0.0);
    for (int i = 1; i <= 40; ++i)
        tracker.add(100, 160 - i, 400 + i);
    EXPECT_EQ(tracker.samples().size(), 25u);
    EXPECT_EQ(tracker.samples().back().time, 416);
}

TEST_F(VList, HundredItemsKeepAboutElevenElementsWhileScrollingToTheEnd)
{
    list->set_item_count(100);
    frame();
    EXPECT_EQ(shown_items(), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ(list->next_index(), 10);

    // Flings upward until the list rests at its end, checking the window after every frame.
    int flings = 0;
    while (list->next_index() < 100 || list->velocity() != 0.0) {
        ASSERT_LT(flings, 20) << "the list never reached its end";
        if (list->velocity() == 0.0) {
            ++flings;
            press(120, 190);
            for (int i = 1; i <= 6; ++i)
                move(120, 190 - 25 * i);
            release(120, 40);
            EXPECT_EQ(list->velocity(), -1000.0);
        }
        frame();
        int shown = static_cast<int>(list->elements().size());
        ASSERT_GE(shown, 10);
        ASSERT_LE(shown, 11) << "only the rows in the window have elements";
        ASSERT_EQ(rows.alive, shown);
        std::vector<int> items = shown_items();
        for (size_t i = 1; i < items.size(); ++i)
            ASSERT_EQ(items[i], items[i - 1] + 1);
        ASSERT_EQ(list->first_index() + 1, items.front());
        ASSERT_EQ(list->next_index(), items.back() + 1);
    }
    for (int i = 0; i < 200; ++i)
        frame();
    EXPECT_EQ(shown_items().back(), 99);
    EXPECT_EQ(shown_items().front(), 90);
    EXPECT_DOUBLE_EQ(list->scroll() + list->content_height(), 200.0) << "the last row ends at the bottom";
    EXPECT_LE(rows.most_alive, 11);
    EXPECT_GE(rows.created, 100) << "every item had an element at some time";
    EXPECT_TRUE(rows.activated.empty());
}

TEST_F(VList, ATapActivatesItsItemOnce)
{
    list->set_item_count(100);
    frame();
    EXPECT_FALSE(state(3, u"#vlist_pressed")->visible());
    EXPECT_TRUE(state(3, u"#vlist_normal")->visible());
    EXPECT_FALSE(state(3, u"#vlist_selected")->visible());

    press(50, 3 * 20 + 5);
    EXPECT_EQ(list->pressed_element(), list->element_of_item(3));
    EXPECT_TRUE(state(3, u"#vlist_pressed")->visible());
    EXPECT_FALSE(state(3, u"#vlist_normal")->visible());
    frame();
    release(50, 3 * 20 + 6);
    EXPECT_EQ(rows.activated, (std::vector<int> { 3 }));
    EXPECT_EQ(list->pressed_element(), nullptr);
    EXPECT_FALSE(state(3, u"#vlist_pressed")->visible()) << "the row's states are reset";
    EXPECT_TRUE(state(3, u"#vlist_normal")->visible());

    // A release on another row than the pressed one activates nothing.
    press(50, 45);
    release(50, 105);
    EXPECT_EQ(rows.activated, (std::vector<int> { 3 }));
}

TEST_F(VList, ADragActivatesNothingAndAWobbleStillTaps)
{
    list->set_item_count(100);
    frame();

    // 15 pixels up: the press is cancelled at the threshold and the content follows the pen.
    press(50, 105);
    move(50, 100);
    EXPECT_NE(list->pressed_element(), nullptr) << "5 pixels are below the drag threshold";
    move(50, 95);
    EXPECT_EQ(list->pressed_element(), nullptr);
    EXPECT_EQ(list->scroll(), 0.0) << "the first sample past the threshold has no step yet";
    move(50, 90);
    EXPECT_EQ(list->scroll(), -5.0);
    release(50, 90);
    EXPECT_TRUE(rows.activated.empty());

    // 9 pixels each way and back: still a tap on the row under the pen.
    for (int i = 0; i < 100; ++i)
        frame();
    double scroll = list->scroll();
    VListElement* row = list->element_at({ 50, 105 });
    ASSERT_NE(row, nullptr);
    int item = row->item_index();
    press(50, 105);
    move(59, 114);
    move(41, 96);
    move(50, 105);
    release(50, 105);
    EXPECT_EQ(rows.activated, (std::vector<int> { item }));
    EXPECT_EQ(list->scroll(), scroll);
}

TEST_F(VList, AButtonInARowTakesThePressAndTheRowIsNotActivated)
{
    list->set_item_count(100);
    frame();
    press(230, 45);
    VListElement* row = list->pressed_element();
    ASSERT_EQ(row, list->element_of_item(2));
    ASSERT_NE(row->captured_child(), nullptr) << "the button took the press";
    EXPECT_FALSE(state(2, u"#vlist_pressed")->visible()) << "a row whose child holds the press looks normal";
    EXPECT_TRUE(state(2, u"#vlist_normal")->visible());
    release(230, 45);
    EXPECT_TRUE(rows.activated.empty());
    EXPECT_EQ(row->captured_child(), nullptr);
}

TEST_F(VList, AFastFlingStartsAtTheLimitAndDecelerates)
{
    list->set_item_count(100);
    frame();
    press(120, 190);
    for (int y = 170; y >= 20; y -= 30)
        move(120, y);
    release(120, 0);
    EXPECT_EQ(list->velocity(), -1000.0) << "well above 1000 pixels per second before the limit";

    double offset = content_offset();
    double velocity = list->velocity();
    for (int i = 0; i < 20; ++i) {
        frame(0.01);
        offset += velocity * 0.01;
        velocity += (2 * std::abs(velocity) + 9) * 0.01;
        ASSERT_NEAR(content_offset(), offset, 1e-9) << "frame " << i;
        ASSERT_NEAR(list->velocity(), velocity, 1e-9) << "frame " << i;
    }

    // A press on the moving list catches it without pressing a row, and the pen down brakes
    // it five times as hard.
    press(120, 100);
    EXPECT_EQ(list->pressed_element(), nullptr);
    velocity = list->velocity();
    frame(0.01);
    EXPECT_NEAR(list->velocity(), std::min(velocity + 5 * (2 * std::abs(velocity) + 9) * 0.01, 0.0), 1e-9);
    release(120, 100);
    EXPECT_EQ(list->velocity(), 0.0) << "a release without a drag is a fling of speed 0";
    EXPECT_TRUE(rows.activated.empty());
}

TEST_F(VList, PullingPastTheTopResistsAndSpringsBack)
{
    list->set_item_count(100);
    frame();
    // Pulled down from the first row by half the list's height past the threshold.
    press(120, 10);
    move(120, 20);
    double expected = 0.0;
    for (int y = 30; y <= 120; y += 10) {
        move(120, y);
        expected += 10 * std::max(1.0 - 2.0 * expected / 200, 0.0);
        ASSERT_NEAR(list->scroll(), expected, 1e-9) << "pen at " << y;
    }
    EXPECT_LT(list->scroll(), 100.0) << "the content moved less than the pen";
    EXPECT_GT(list->scroll(), 50.0);
    release(120, 120);
    EXPECT_EQ(list->velocity(), 0.0) << "no fling from beyond an end";

    double over = list->scroll();
    int frames = 0;
    while (list->scroll() > 0) {
        frame(0.01);
        over = std::max(over - 4.0, 0.0);
        ASSERT_NEAR(list->scroll(), over, 1e-9);
        ASSERT_LT(++frames, 100);
    }
    EXPECT_EQ(frames, static_cast<int>(std::ceil(expected / 4.0)));
    EXPECT_EQ(list->first_index(), -1);
    EXPECT_EQ(shown_items().front(), 0);
}

TEST_F(VList, AFlingIntoTheBottomIsStoppedByTheSpring)
{
    // 15 rows of 20 in a window of 200: the end lies 100 pixels down.
    list->set_item_count(15);
    frame();
    press(120, 190);
    for (int y = 180; y >= 130; y -= 10)
        move(120, y);
    release(120, 120);
    EXPECT_EQ(list->velocity(), -1000.0);
    double deepest = 0.0;
    for (int i = 0; i < 300; ++i) {
        frame(0.01);
        // How far the content's end lies above the window's bottom.
        deepest = std::max(deepest, 200.0 - (list->scroll() + list->content_height()));
    }
    EXPECT_GT(deepest, 1.0) << "the fling carried the content beyond its end";
    EXPECT_LT(deepest, 150.0) << "the spring stopped it well before the 450 pixels the fling had left";
    EXPECT_DOUBLE_EQ(list->scroll() + list->content_height(), 200.0) << "and it came back to rest at the end";
    EXPECT_EQ(list->velocity(), 0.0);
    EXPECT_EQ(shown_items().back(), 14);
}

TEST_F(VList, ARemovedItemShrinksAwayAndTheRowsBelowMoveUp)
{
    list->set_item_count(100);
    frame();
    VListElement* below = list->element_of_item(4);
    list->remove_item(3);
    EXPECT_EQ(list->item_count(), 99);
    EXPECT_EQ(shown_items(), (std::vector<int> { 0, 1, 2, -1, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ(list->element_of_item(3), below) << "the indices after the removed item moved down";

    // 20 pixels at 200 pixels per second: gone after 0.1 s.
    for (int i = 1; i <= 5; ++i)
        frame(0.01);
    EXPECT_EQ(list->element_top(*below), 70);
    for (int i = 6; i <= 9; ++i)
        frame(0.01);
    EXPECT_NE(shown_items()[3], 3) << "not gone yet after 0.09 s";
    frame(0.01);
    frame(0.01);
    EXPECT_EQ(list->element_top(*below), 60);
    std::vector<int> items = shown_items();
    EXPECT_EQ(std::count(items.begin(), items.end(), -1), 0);
    EXPECT_EQ(items.front(), 0);
    EXPECT_EQ(items.back(), 9) << "the room at the bottom was filled with the next item";

    // A removed item that is pressed ends its press; the row is never activated.
    press(50, 25);
    list->remove_item(1);
    EXPECT_EQ(list->pressed_element(), nullptr);
    release(50, 25);
    EXPECT_TRUE(rows.activated.empty());
}

TEST_F(VList, InsertedItemsGrowIn)
{
    list->set_item_count(20);
    frame();
    list->insert_item(2);
    EXPECT_EQ(shown_items(), (std::vector<int> { 0, 1, 3, 4, 5, 6, 7, 8, 9, 10 }));
    frame(0.05);
    VListElement* grown = list->element_of_item(2);
    ASSERT_NE(grown, nullptr) << "the gap got an element";
    EXPECT_DOUBLE_EQ(VListWidget::shown_height(*grown), 0.0);
    frame(0.05);
    EXPECT_DOUBLE_EQ(VListWidget::shown_height(*grown), 10.0);
    frame(0.05);
    EXPECT_DOUBLE_EQ(VListWidget::shown_height(*grown), 20.0);
}

TEST_F(VList, AnInsertedItemThatIsGoneByThenLeavesTheRowsInOrder)
{
    list->set_item_count(20);
    frame();
    // Two items come in at 3; the first of them is gone again before its row is made.
    list->insert_item(3);
    list->insert_item(3);
    EXPECT_EQ(shown_items(), (std::vector<int> { 0, 1, 2, 5, 6, 7, 8, 9, 10, 11 }));
    rows.missing = { 3 };
    for (int i = 0; i < 30; ++i)
        frame(0.01);
    EXPECT_EQ(list->item_count(), 21);
    std::vector<int> items = shown_items();
    ASSERT_FALSE(items.empty());
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_EQ(items[i], items[i - 1] + 1) << "row " << i;
    EXPECT_EQ(items.front(), 0);
}

TEST_F(VList, MissingItemsAreDroppedFromTheCount)
{
    rows.missing = { 4 };
    list->set_item_count(20);
    frame();
    EXPECT_EQ(list->item_count(), 19);
    EXPECT_EQ(shown_items(), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    // The item that took the place of the missing one was asked for by its new index.
    EXPECT_EQ(std::count(rows.bound.begin(), rows.bound.end(), 4), 1);
}

TEST_F(VList, WithoutAnAdapterTheItemsWaitForOne)
{
    // A screen may give the count before the adapter: frames in between make no rows, and
    // no row that could not be made counts as an item gone.
    list->set_adapter(nullptr);
    list->set_item_count(30);
    frame();
    EXPECT_EQ(list->item_count(), 30);
    EXPECT_TRUE(shown_items().empty());
    list->set_adapter(&rows);
    frame();
    EXPECT_EQ(list->item_count(), 30);
    EXPECT_EQ(shown_items().front(), 0);
    EXPECT_EQ(shown_items().size(), 10u);
}

TEST_F(VList, ScrollToItemNearTheEndShowsTheLastRowsAndRefreshRebinds)
{
    list->set_item_count(100);
    frame();
    list->scroll_to_item(95);
    frame();
    EXPECT_EQ(shown_items().front(), 90);
    EXPECT_EQ(shown_items().back(), 99);
    EXPECT_DOUBLE_EQ(list->scroll() + list->content_height(), 200.0);

    list->scroll_to_item(40);
    frame();
    EXPECT_EQ(shown_items().front(), 40);
    EXPECT_EQ(list->scroll(), 0.0);

    rows.bound.clear();
    list->refresh_item(42);
    list->refresh_item(70);
    EXPECT_EQ(rows.bound, (std::vector<int> { 42 }));

    // No jump while a row is pressed.
    press(50, 5);
    list->scroll_to_item(10);
    EXPECT_EQ(shown_items().front(), 40);
    release(50, 5);
    EXPECT_EQ(rows.activated, (std::vector<int> { 40 }));
}

// The press that starts a highlight puts it on a row in view and leaves it there: Down on the
// first row in view, Up on the last (the highlight comes in from the side the key points away
// from), so that Down and Enter choose the row at the top.
TEST_F(VList, TheFirstPressHighlightsTheFirstOrLastRowInView)
{
    list->set_item_count(100);
    struct Case {
        int top;
        int code;
        double highlighted;
    };
    for (Case c : { Case { 0, KeyDown, 0.0 }, Case { 0, KeyUp, 9.0 }, Case { 40, KeyDown, 40.0 },
             Case { 40, KeyUp, 49.0 }, Case { 99, KeyDown, 90.0 }, Case { 99, KeyUp, 99.0 } }) {
        SCOPED_TRACE(testing::Message() << "top " << c.top << (c.code == KeyDown ? " Down" : " Up"));
        list->scroll_to_item(c.top);
        frame();
        key(c.code, true);
        key(c.code, false);
        EXPECT_EQ(list->highlight(), c.highlighted);
        EXPECT_EQ(list->highlight_speed(), 0.0);
        for (int i = 0; i < 50; ++i)
            frame(0.01);
        EXPECT_EQ(list->highlight(), c.highlighted) << "it stays on that row";
        rows.activated.clear();
        key(KeyEnter, true);
        EXPECT_EQ(rows.activated, (std::vector<int> { static_cast<int>(c.highlighted) }));
    }
}

TEST_F(VList, DownThriceStartsTheHighlightAndItSettlesOnARow)
{
    list->set_item_count(100);
    frame();
    key(KeyDown, true);
    EXPECT_EQ(list->highlight(), 0.0) << "on the first visible item";
    EXPECT_EQ(list->highlight_speed(), 0.0);
    key(KeyDown, true);
    EXPECT_EQ(list->highlight_speed(), 200.0);
    key(KeyDown, true);
    EXPECT_EQ(list->highlight_speed(), 400.0);
    for (int i = 0; i < 10; ++i)
        frame(0.01);
    EXPECT_DOUBLE_EQ(list->highlight(), 2.0) << "400 pixels per second for 0.1 s over rows of 20";
    key(KeyDown, false);
    EXPECT_EQ(list->highlight_speed(), 200.0) << "a key release clamps the speed";

    double previous = list->highlight();
    int frames = 0;
    while (list->highlight_speed() != 0.0) {
        frame(0.01);
        ASSERT_GE(list->highlight(), previous) << "it does not overshoot and come back";
        previous = list->highlight();
        ASSERT_LT(++frames, 200);
    }
    EXPECT_EQ(list->highlight(), std::floor(list->highlight())) << "it rests exactly on a row";
    EXPECT_EQ(list->highlight(), 3.0);

    key(KeyEnter, true);
    EXPECT_EQ(rows.activated, (std::vector<int> { 3 }));

    // Up at the first item only moves within the list; a pen move takes the highlight away.
    for (int i = 0; i < 3; ++i) {
        key(KeyUp, true);
        key(KeyUp, false);
        for (int f = 0; f < 50; ++f)
            frame(0.01);
    }
    EXPECT_EQ(list->highlight(), 0.0);
    key(KeyUp, true);
    EXPECT_EQ(list->highlight_speed(), 0.0) << "nothing above the first item";
    press(120, 100);
    move(120, 150);
    EXPECT_EQ(list->highlight(), -1.0);
}

TEST_F(VList, TheHighlightScrollsTheListToKeepItInView)
{
    list->set_item_count(100);
    frame();
    for (int i = 0; i < 4; ++i)
        key(KeyDown, true);
    for (int i = 0; i < 100; ++i)
        frame(0.01);
    key(KeyDown, false);
    for (int i = 0; i < 100; ++i)
        frame(0.01);
    int item = static_cast<int>(list->highlight());
    ASSERT_GT(item, 20);
    VListElement* row = list->element_of_item(item);
    ASSERT_NE(row, nullptr);
    int top = list->element_top(*row);
    EXPECT_NEAR(top + 10, 100, 2) << "the highlighted row is centred";
}

TEST_F(VList, ScrollBordersKeepRoomAroundTheItems)
{
    build(R"(scroll_border_min="0 30" scroll_border_max="0 10")");
    list->set_item_count(3);
    frame();
    EXPECT_EQ(list->scroll(), 30.0);
    EXPECT_EQ(list->element_top(*list->element_of_item(0)), 30);

    list->set_item_count(50);
    list->scroll_to_item(49);
    frame();
    EXPECT_EQ(shown_items().back(), 49);
    EXPECT_DOUBLE_EQ(list->scroll() + list->content_height(), 190.0) << "the end stops at the bottom border";
}

TEST_F(VList, HidingTheListCancelsThePressAndHidesTheRows)
{
    list->set_item_count(10);
    frame();
    press(50, 25);
    ASSERT_NE(list->pressed_element(), nullptr);
    list->set_visible(false);
    EXPECT_EQ(list->pressed_element(), nullptr);
    for (const auto& element : list->elements())
        EXPECT_FALSE(element->visible());
    list->set_visible(true);
    for (const auto& element : list->elements())
        EXPECT_TRUE(element->visible());
    release(50, 25);
    EXPECT_TRUE(rows.activated.empty());
}

TEST_F(VList, AGrowingListIsAsHighAsItsRowsUpToTheScreen)
{
    build(R"(grow="1" anchor_y="MIN_SIDE" scroll_border_min="0 5" scroll_border_max="0 3")");
    list->set_item_count(3);
    frame();
    frame();
    EXPECT_EQ(list->size().height, 3 * 20 + 5 + 3);
    EXPECT_EQ(list->vertical_measure().minimum, 8);

    // Rows are made only as far as the screen reaches.
    list->set_item_count(30);
    frame();
    frame();
    EXPECT_EQ(list->size().height, 200);
    EXPECT_LE(list->elements().size(), 11u);

    // A row shrinking away takes the list's height with it.
    list->set_item_count(3);
    frame();
    frame();
    list->remove_item(0);
    for (int i = 0; i < 20; ++i)
        frame(0.01);
    EXPECT_EQ(list->size().height, 2 * 20 + 5 + 3);
}

TEST_F(VList, AListAtRestAsksForNoNewFrameWhateverItsRowsAreOutOfSight)
{
    RenderSurface screen(Size { 240, 200 });
    // Frames as the shell runs them: laid out and ticked, drawn only when the root is dirty.
    auto frames_drawn = [&](int frames) {
        int drawn = 0;
        for (int i = 0; i < frames; ++i) {
            frame();
            if (root.dirty()) {
                ++drawn;
                Node::draw_node(root, screen, Point {});
            }
        }
        return drawn;
    };

    // A grow list below a header makes rows down to the bottom of the screen, past its own
    // rectangle, where they are never drawn.
    build(R"(grow="1" anchor_y="MIN_SIDE" border_min="0 100")");
    list->set_item_count(30);
    frames_drawn(5);
    ASSERT_GT(list->element_top(*list->elements().back()), list->position().y + list->size().height);
    EXPECT_EQ(frames_drawn(20), 0) << "rows below the list's rectangle";

    // Rows cut off by the clip of the target (the list reaching past the screen's edge).
    build("");
    list->set_item_count(30);
    screen.set_clip(Rect { 0, 0, 240, 100 });
    frames_drawn(5);
    EXPECT_EQ(frames_drawn(20), 0) << "rows outside the clip";
    screen.set_clip(Rect { 0, 0, 240, 200 });

    // A list on a page beside the screen: the clip around it draws nothing of it.
    std::string beside = skin_source;
    beside.replace(beside.find("<vlist id=\"list\" SCROLL_BORDERS/>"), 33,
        R"(<clip border_min="240 0" border_max="-240 0"><vlist id="list"/></clip>)");
    ASSERT_TRUE(properties.load_skin(from_utf8(compile(beside)), display()));
    ASSERT_TRUE(root.load_from_skin(properties, u"Screen"));
    list = dynamic_cast<VListWidget*>(root.find(u"list"));
    ASSERT_NE(list, nullptr);
    list->set_adapter(&rows);
    list->set_item_count(30);
    frames_drawn(5);
    ASSERT_EQ(list->position().x, 240);
    ASSERT_FALSE(list->elements().empty());
    EXPECT_EQ(frames_drawn(20), 0) << "a list the screen does not reach";
    build("");
    list->set_item_count(30);
    frames_drawn(5);

    // A hidden list draws none of its rows.
    list->set_visible(false);
    EXPECT_EQ(frames_drawn(20), 1) << "hiding the list takes one frame";

    // A row that is seen and changes still gets its frame.
    list->set_visible(true);
    frames_drawn(5);
    list->element_of_item(2)->find(u"#vlist_normal")->set_visible(false);
    EXPECT_EQ(frames_drawn(5), 1);

    // A highlight that has come to rest where the list cannot centre it (near either end).
    // Two presses of Down at the top start on item 0 and settle on 1; two of Up at the end
    // start on 29 and settle on 28.
    for (int item : { 1, 28 }) {
        int code = item < 10 ? KeyDown : KeyUp;
        list->scroll_to_item(item < 10 ? 0 : 29);
        frames_drawn(5);
        for (int i = 0; i < 2; ++i) {
            key(code, true);
            key(code, false);
        }
        frames_drawn(100);
        ASSERT_EQ(list->highlight(), item);
        ASSERT_EQ(list->highlight_speed(), 0.0);
        EXPECT_EQ(frames_drawn(20), 0) << "a highlight at rest on item " << item;
    }
}

TEST_F(VList, AListThatGetsShorterKeepsItsEndInPlace)
{
    list->set_item_count(15);
    list->scroll_to_item(14);
    frame();
    ASSERT_DOUBLE_EQ(list->scroll() + list->content_height(), 200.0);
    set_x_width(root, 0, 240);
    set_y_height(root, 0, 150);
    EXPECT_DOUBLE_EQ(list->scroll() + list->content_height(), 150.0) << "the last row ends at the new bottom";
    root.tick(0.01);
    EXPECT_EQ(shown_items().back(), 14);
    EXPECT_DOUBLE_EQ(list->scroll() + list->content_height(), 150.0);
}

TEST_F(VList, AnAdapterMayResetTheListWhileAnItemIsActivated)
{
    rows.reset_on_activation = true;
    list->set_item_count(30);
    frame();
    press(50, 45);
    release(50, 45);
    EXPECT_EQ(rows.activated, (std::vector<int> { 2 }));
    EXPECT_EQ(list->item_count(), 29);
    EXPECT_EQ(list->pressed_element(), nullptr);
    EXPECT_TRUE(list->elements().empty());
    frame();
    EXPECT_EQ(list->elements().size(), 10u);

    key(KeyDown, true);
    key(KeyDown, false);
    key(KeyEnter, true);
    EXPECT_EQ(rows.activated, (std::vector<int> { 2, 0 }));
    EXPECT_EQ(list->highlight(), -1.0) << "the reset took the highlight away";
    frame();
    EXPECT_EQ(rows.alive, 10);
}
