// The page strip of the main screen: dots, dragging with resistance at the ends, flicks and
// slow releases, the slide, the keys, and pen presses handed to the page under the position.

#include "tests/screens/ScreensFixture.h"

#include "screens/FormMain.h"
#include "screens/IconPageWidget.h"

namespace {

class PageStripTest : public ScreensTest {
protected:
    // Three cities and the promotion page: four pages on a 240-pixel strip.
    IconPageWidget& strip()
    {
        write_cities({ city("Berlin", "DE160081", 3, 26, 5), city("Paris", "FRXX0076", 8, 28, 5),
            city("Rome", "ITXX0067", 14, 32, 5) });
        start();
        IconPageWidget& pages = show_main().pages();
        EXPECT_EQ(pages.page_count(), 4u);
        EXPECT_EQ(pages.size().width, 240);
        return pages;
    }
    // A gesture: press at x0, a move of the drag threshold toward x1 at 10 ms, the move to x1
    // at t1 ms, and the release there at t2 ms.
    static void gesture(IconPageWidget& strip, int x0, int x1, int t1, int t2)
    {
        int y = 100;
        int first = x0 + (x1 < x0 ? -PenTracker::drag_threshold : PenTracker::drag_threshold);
        strip.on_pointer_button(ButtonEvent { x0, y, 0, true, false });
        strip.on_pointer_move(MoveEvent { first, y, 10 });
        strip.on_pointer_move(MoveEvent { x1, y, t1 });
        strip.on_pointer_button(ButtonEvent { x1, y, t2, false, false });
    }
    void settle(IconPageWidget& strip)
    {
        for (int i = 0; i < 100 && strip.scroll_position() != strip.target(); ++i)
            tick();
    }
};

TEST_F(PageStripTest, ShowsADotPerPageAndSelectsTheOneUnderThePosition)
{
    IconPageWidget& pages = strip();
    for (int i = 0; i < IconPageWidget::DOT_COUNT; ++i) {
        EXPECT_EQ(pages.dot(i)->visible(), i < 4) << i;
        EXPECT_EQ(pages.dot_selected(i), i == 0) << i;
    }
    // While dragging, the selected dot follows floor(position).
    pages.jump_to_page(2);
    tick();
    EXPECT_TRUE(pages.dot_selected(2));
    pages.on_pointer_button(ButtonEvent { 10, 100, 0, true, false });
    pages.on_pointer_move(MoveEvent { 70, 100, 100 }); // a quarter of a page back
    tick();
    EXPECT_DOUBLE_EQ(pages.scroll_position(), 1.75);
    EXPECT_TRUE(pages.dot_selected(1));
    EXPECT_FALSE(pages.dot_selected(2));
}

TEST_F(PageStripTest, AReleaseGoesToTheNearestPageAndAFlickToTheNextOne)
{
    struct Case {
        const char* what;
        int from_x, to_x, move_ms, release_ms;
        int expected_page;
    } cases[] = {
        // 48 pixels are 0.2 of a page: from page 1 to 1.2.
        { "fast flick to the left from 1.2", 200, 152, 70, 75, 2 },
        { "slow release at 1.2", 200, 152, 100, 1000, 1 },
        // 96 pixels are 0.4 of a page, 144 are 0.6.
        { "slow release at 1.4", 200, 104, 100, 1000, 1 },
        { "slow release at 1.6", 200, 56, 100, 1000, 2 },
        { "fast flick to the right from 0.8", 152, 200, 70, 75, 0 },
    };
    IconPageWidget& pages = strip();
    for (const Case& c : cases) {
        pages.jump_to_page(1);
        gesture(pages, c.from_x, c.to_x, c.move_ms, c.release_ms);
        EXPECT_EQ(pages.target(), c.expected_page) << c.what;
        settle(pages);
        EXPECT_EQ(pages.scroll_position(), c.expected_page) << c.what;
    }
}

TEST_F(PageStripTest, SlidesAtFourPagesPerSecondAndStopsExactlyOnThePage)
{
    IconPageWidget& pages = strip();
    pages.jump_to_page(1);
    gesture(pages, 200, 152, 70, 75); // 1.2, flicked on to 2
    application->tick(0.1);
    EXPECT_NEAR(pages.scroll_position(), 1.6, 1e-9);
    application->tick(0.1);
    EXPECT_EQ(pages.scroll_position(), 2.0);
}

TEST_F(PageStripTest, PullingPastTheFirstPageFollowsAtHalfSpeedAndSpringsBack)
{
    IconPageWidget& pages = strip();
    pages.on_pointer_button(ButtonEvent { 40, 100, 0, true, false });
    pages.on_pointer_move(MoveEvent { 88, 100, 100 }); // from 0: full speed to -0.2
    EXPECT_DOUBLE_EQ(pages.scroll_position(), -0.2);
    pages.on_pointer_move(MoveEvent { 136, 100, 200 }); // past the end: half speed
    EXPECT_DOUBLE_EQ(pages.scroll_position(), -0.3);
    pages.on_pointer_button(ButtonEvent { 136, 100, 1200, false, false });
    EXPECT_EQ(pages.target(), 0);
    settle(pages);
    EXPECT_EQ(pages.scroll_position(), 0);
}

TEST_F(PageStripTest, ArrowKeysAndTheWheelSlideOnePageAndStopAtTheEnds)
{
    IconPageWidget& pages = strip();
    application->on_key(KeyEvent { KeyRight, true, true });
    EXPECT_EQ(pages.target(), 1);
    application->on_key(KeyEvent { KeyLeft, true, true });
    application->on_key(KeyEvent { KeyLeft, true, true });
    EXPECT_EQ(pages.target(), 0);
    EXPECT_TRUE(main_screen->on_wheel(5));
    EXPECT_EQ(pages.target(), 3);
    settle(pages);
    EXPECT_EQ(pages.scroll_position(), 3);
}

}
