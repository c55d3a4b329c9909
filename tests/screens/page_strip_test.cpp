// The page strip of the main screen: dots, dragging with resistance at the ends, flicks and
// slow releases, the slide, the keys, and pen presses handed to the page under the position.

#include "tests/screens/ScreensFixture.h"

#include "runtime/Registry.h"
#include "screens/FormMain.h"
#include "screens/IconPageWidget.h"
#include "screens/WeatherView.h"
#include "skin/ButtonWidget.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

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
    EXPECT_TRUE(application->on_wheel(5));
    EXPECT_EQ(pages.target(), 3);
    settle(pages);
    EXPECT_EQ(pages.scroll_position(), 3);
}

TEST_F(PageStripTest, PullingPastTheLastPageFollowsAtHalfSpeedAndSpringsBack)
{
    IconPageWidget& pages = strip();
    pages.jump_to_page(3);
    tick();
    pages.on_pointer_button(ButtonEvent { 200, 100, 0, true, false });
    pages.on_pointer_move(MoveEvent { 152, 100, 100 }); // from the last page: full speed to 3.2
    EXPECT_DOUBLE_EQ(pages.scroll_position(), 3.2);
    pages.on_pointer_move(MoveEvent { 104, 100, 200 }); // past the end: half speed
    EXPECT_DOUBLE_EQ(pages.scroll_position(), 3.3);
    pages.on_pointer_button(ButtonEvent { 104, 100, 1200, false, false });
    EXPECT_EQ(pages.target(), 3);
    settle(pages);
    EXPECT_EQ(pages.scroll_position(), 3);
}

// The strip hands pen presses to the page under its position, so the promotion page's button
// works by mouse; a press that turns into a drag, or a release on another page, clicks nothing.
// A stand-in browser command records what it is asked to open.
TEST_F(PageStripTest, APressReachesThePromotionPagesButtonAndADragClicksNothing)
{
    const std::string bin = folders.root() + "/bin";
    const std::string record = folders.root() + "/xdg-open.txt";
    std::filesystem::create_directories(bin);
    TestFolders::write_file(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n");
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"InstallerAddress", u"https://tessaly.example/Tessaly.cab"));
    IconPageWidget& pages = strip();
    pages.jump_to_page(1);
    tick(2);
    ASSERT_TRUE(pages.page(1).is_promotion());
    auto* button = dynamic_cast<ButtonWidget*>(pages.page(1).find(u"btnDwnld"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->drawn());
    const Point at { button->position().x + button->size().width / 2, button->position().y + button->size().height / 2 };
    auto opened = [&](std::chrono::milliseconds wait) {
        for (auto end = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::filesystem::exists(record) ? TestFolders::read_file(record) : std::string();
    };

    struct Case {
        const char* name;
        std::vector<Point> moves;
        Point release;
        bool clicks;
    };
    const std::vector<Case> cases {
        { "a drag that starts on the button", { { at.x - 30, at.y }, { at.x - 60, at.y } }, { at.x - 60, at.y }, false },
        { "a release on the next page", { { at.x - 30, at.y }, { at.x - 200, at.y } }, { at.x - 200, at.y }, false },
        { "a press and release on the button", {}, at, true },
    };
    int time = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages.jump_to_page(1);
        tick(2);
        application->on_pointer_button(ButtonEvent { at.x, at.y, time += 100, true, false });
        for (Point move : c.moves)
            application->on_pointer_move(MoveEvent { move.x, move.y, time += 40 });
        application->on_pointer_button(ButtonEvent { c.release.x, c.release.y, time += 40, false, false });
        tick(2);
        EXPECT_FALSE(button->pressed()) << "the button lets go of the pen";
        EXPECT_EQ(opened(std::chrono::milliseconds(c.clicks ? 1500 : 300)), c.clicks ? "https://tessaly.example/Tessaly.cab\n" : "");
        settle(pages);
    }
    setenv("PATH", path.c_str(), 1);
}

}
