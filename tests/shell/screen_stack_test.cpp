// The screen stack: snapshots under overlays, the dim level, transitions and redrawing.

#include "tests/shell/ShellFixture.h"

#include "render/Color.h"
#include "runtime/Log.h"
#include "runtime/Registry.h"
#include "shell/GameBase.h"
#include "skin/TransitionAnimation.h"

namespace {

// Drives the application's screen stack with probe screens of one plain colour, so that a single
// pixel tells which screen or snapshot a frame shows. An overlay lies over a snapshot of the full
// screen beneath it, and that snapshot darkens step by step while the overlay is up. The tests
// push and pop screens, render frames by hand, and look at pixels, dim level and redraw requests
// in between. Rendering does not tick the screens, so tests that need time to pass call tick
// themselves.
constexpr Color RED { 255, 0, 0, 255 };
constexpr Color GREEN { 0, 255, 0, 255 };
constexpr Color BLUE { 0, 0, 255, 255 };

class ScreenStackTest : public ShellTest {
protected:
    // The window has to be there before the display begins, because the start snapshot is taken
    // from what the window shows.
    void SetUp() override
    {
        start();
        application->use_window(false);
        application->use_display(0);
    }
};

TEST_F(ScreenStackTest, ScreensAreSizedToTheUsableArea)
{
    ProbeScreen screen;
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    EXPECT_EQ(screen.size(), (Size { 480, 640 }));
    EXPECT_EQ(listener.pushed, 1);
    auto frame = render_frame();
    // Two opposite corners show that the screen fills the whole picture.
    EXPECT_EQ(frame->at(0, 0), to_565(RED));
    EXPECT_EQ(frame->at(479, 639), to_565(RED));
}

// The picture an overlay pushed first dims is what the window showed when the display began.
TEST_F(ScreenStackTest, TheStartSnapshotIsWhatTheWindowShows)
{
    // Nothing was shown yet: the window is black.
    const PixelBuffer* start = application->snapshot().view();
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start->size(), (Size { 480, 640 }));
    // Counts the pixels that are not black, so a failure tells how many there were.
    int lit = 0;
    for (int y = 0; y < start->height(); ++y) {
        for (int x = 0; x < start->width(); ++x)
            lit += start->at(x, y) != 0;
    }
    EXPECT_EQ(lit, 0);

    // Once a frame was shown, the picture is read back from the window.
    ProbeScreen full(RED);
    application->push_screen(&full, ScreenLayer::Full, ScreenChange::Instant);
    ASSERT_TRUE(application->window().frame());
    // No frame is drawn after this pop, so the window still shows red although the stack is empty.
    // Beginning the display again below must pick that picture up.
    ASSERT_TRUE(application->pop_screen(&full, ScreenChange::Instant));
    application->use_window(false);
    application->use_display(0);
    ASSERT_NE(application->snapshot().view(), nullptr);
    EXPECT_EQ(application->snapshot().view()->at(10, 10), to_565(RED));
    EXPECT_EQ(application->snapshot().view()->at(479, 639), to_565(RED));
}

// Each overlay hides the screen beneath it, but only the first one brings a new snapshot. If the
// second took one too, the first overlay would be baked into the backdrop.
TEST_F(ScreenStackTest, OverlayOverOverlayKeepsTheFirstSnapshot)
{
    ProbeScreen full(RED), first(GREEN), second(BLUE);
    application->push_screen(&full, ScreenLayer::Full, ScreenChange::Instant);
    render_frame();
    application->push_screen(&first, ScreenLayer::Overlay, ScreenChange::Instant);
    ASSERT_NE(application->snapshot().view(), nullptr);
    EXPECT_EQ(application->snapshot().view()->at(10, 10), to_565(RED));
    EXPECT_FALSE(full.visible());

    application->push_screen(&second, ScreenLayer::Overlay, ScreenChange::Instant);
    // The snapshot is still the full screen's picture, not the first overlay's.
    EXPECT_EQ(application->snapshot().view()->at(10, 10), to_565(RED));
    EXPECT_FALSE(first.visible());
    EXPECT_TRUE(second.visible());
}

TEST_F(ScreenStackTest, OverlayDimsTheSnapshotOverEightFramesAndPoppingItBrightensAgain)
{
    // An overlay that covers only part of the screen, so the dimmed snapshot shows beside it.
    ProbeScreen full(RED), overlay(GREEN);
    application->push_screen(&full, ScreenLayer::Full, ScreenChange::Instant);
    render_frame();
    application->push_screen(&overlay, ScreenLayer::Overlay, ScreenChange::Instant);
    overlay.paint_width = 100;
    // Each frame takes 16 off the level, from 256 for full brightness down to 128 for half.
    for (int frame = 1; frame <= 8; ++frame) {
        render_frame();
        EXPECT_EQ(application->dim_level(), 256 - 16 * frame);
    }
    // The level changes after the picture is drawn, so the eighth frame was still drawn at 144 and
    // it takes a ninth to see 128. Red then becomes 31 * 128 / 256 = 15, cut to a whole number,
    // which packs to 0x7800.
    auto dimmed = render_frame();
    EXPECT_EQ(application->dim_level(), 128);
    EXPECT_FALSE(application->needs_redraw(RedrawCheck::Changed)) << "a fully dimmed overlay asks for no frame";
    EXPECT_EQ(dimmed->at(300, 300), 0x7800) << "the red snapshot at half brightness";

    ASSERT_TRUE(application->pop_screen(&overlay, ScreenChange::Instant));
    EXPECT_EQ(application->snapshot().size(), (Size { 0, 0 })) << "the snapshot is released";
    EXPECT_TRUE(full.visible());
    for (int frame = 1; frame <= 8; ++frame) {
        auto picture = render_frame();
        EXPECT_EQ(application->dim_level(), 128 + 16 * frame);
        EXPECT_TRUE(application->needs_redraw(RedrawCheck::Changed)) << "frame " << frame << " asks for another";
        if (frame == 1) {
            // This picture was drawn at 128, before the level rose to 144, so the first frame
            // after the pop is no brighter than the last one before it.
            EXPECT_EQ(picture->at(300, 300), 0x7800);
        }
    }
    // The eighth frame left the level at 256 but was itself drawn at 240, which is why it asked
    // for another. This one shows the full red, and the requests end.
    auto bright = render_frame();
    EXPECT_EQ(bright->at(300, 300), to_565(RED));
    EXPECT_FALSE(application->needs_redraw(RedrawCheck::Changed));
}

TEST_F(ScreenStackTest, AScreenThatChangesBeneathAnOverlayShowsThroughItAtTheNextFrame)
{
    ProbeScreen full(RED), first(GREEN), second(BLUE);
    application->push_screen(&full, ScreenLayer::Full, ScreenChange::Instant);
    render_frame();
    application->push_screen(&first, ScreenLayer::Overlay, ScreenChange::Instant);
    first.paint_width = 100;
    // Eight frames for the dimming and one drawn at the final level, so that a later request for a
    // frame can come only from a changed screen.
    for (int frame = 0; frame < 9; ++frame)
        render_frame();
    int draws = full.draws;
    EXPECT_FALSE(application->needs_redraw(RedrawCheck::Changed));
    for (int frame = 0; frame < 5; ++frame)
        render_frame();
    EXPECT_EQ(full.draws, draws) << "an unchanged screen beneath is not drawn again";

    full.set_color(BLUE);
    EXPECT_TRUE(application->needs_redraw(RedrawCheck::Changed)) << "the change beneath asks for a frame";
    auto picture = render_frame();
    EXPECT_EQ(full.draws, draws + 1);
    // The snapshot itself keeps the full blue, 31; only the picture made from it is darkened, to
    // 15.
    EXPECT_EQ(application->snapshot().view()->at(300, 300), to_565(BLUE));
    EXPECT_EQ(picture->at(300, 300), 0x000F) << "the new colour at half brightness beside the overlay";
    EXPECT_EQ(picture->at(10, 10), to_565(GREEN)) << "the overlay over it";
    EXPECT_FALSE(application->needs_redraw(RedrawCheck::Changed));
    EXPECT_FALSE(full.visible()) << "the screen beneath stays hidden";

    // Under a second overlay the backdrop is still the full screen.
    application->push_screen(&second, ScreenLayer::Overlay, ScreenChange::Instant);
    second.paint_width = 100;
    // The full screen is now two places down and hidden, and its change must still reach the
    // snapshot.
    full.set_color(RED);
    render_frame();
    EXPECT_EQ(application->snapshot().view()->at(300, 300), to_565(RED));

    // A full screen pushed over the overlays and popped again: the backdrop is drawn again,
    // hidden as it is.
    ProbeScreen cover(GREEN);
    application->push_screen(&cover, ScreenLayer::Full, ScreenChange::Instant);
    render_frame();
    full.set_color(BLUE);
    // No frame is rendered between this pop and the check, so the pop itself has to bring the
    // snapshot up to the colour set while everything was covered.
    ASSERT_TRUE(application->pop_screen(&cover, ScreenChange::Instant));
    EXPECT_EQ(application->snapshot().view()->at(300, 300), to_565(BLUE));
}

// Changed is true only until the change has been drawn, while ChangedOrAnimating stays true for
// one frame more. The push and the later invalidate each start the same run: a change, the frame
// that draws it, one extra frame, then rest.
TEST_F(ScreenStackTest, NeedsRedrawStaysTrueForExactlyOneFrameAfterTheLastChange)
{
    ProbeScreen screen;
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    EXPECT_TRUE(application->needs_redraw(RedrawCheck::Changed));
    render_frame(); // drawn because of the change
    EXPECT_FALSE(application->needs_redraw(RedrawCheck::Changed));
    EXPECT_TRUE(application->needs_redraw(RedrawCheck::ChangedOrAnimating)) << "one more frame after the changing one";
    render_frame();
    EXPECT_FALSE(application->needs_redraw(RedrawCheck::ChangedOrAnimating));

    screen.invalidate();
    EXPECT_TRUE(application->needs_redraw(RedrawCheck::Changed));
    render_frame();
    EXPECT_TRUE(application->needs_redraw(RedrawCheck::ChangedOrAnimating));
    render_frame();
    EXPECT_FALSE(application->needs_redraw(RedrawCheck::ChangedOrAnimating));
}

// Until the transition ends, ticks move the transition and reach neither screen.
TEST_F(ScreenStackTest, TransitionBlocksScreenTicksAndRedrawsEveryFrame)
{
    ProbeScreen first(RED), second(GREEN);
    second.set_visibility_animation(std::make_unique<TransitionAnimation>(TransitionAnimation::Kind::Right));
    application->push_screen(&first, ScreenLayer::Full, ScreenChange::Instant);
    render_frame();
    application->push_screen(&second, ScreenLayer::Full, ScreenChange::Animated);
    ASSERT_NE(application->transition(), nullptr);
    ASSERT_TRUE(application->transition()->running());

    int frames = 0;
    // The limit of 1000 frames turns a transition that does not end into a failed check instead of
    // a test that hangs.
    while (application->transition() && frames < 1000) {
        application->tick(0.02);
        // The tick in which the transition ends goes on to the screen.
        if (application->transition()) {
            EXPECT_TRUE(second.ticks.empty()) << "the top screen does not move during a transition";
        }
        // This must hold after the ending tick too, when the settled picture has still to be
        // drawn.
        EXPECT_TRUE(application->needs_redraw(RedrawCheck::Changed));
        render_frame();
        ++frames;
    }
    EXPECT_GT(frames, 1);
    EXPECT_EQ(application->transition(), nullptr);
    application->tick(0.03);
    // The first entry is the tick of 0.02 that ended the transition, the second the tick of 0.03
    // just above.
    ASSERT_EQ(second.ticks.size(), 2u);
    EXPECT_DOUBLE_EQ(second.ticks[1], 0.03);
    EXPECT_TRUE(first.ticks.empty());
}

// The registry value takes effect at the next frame, both on and off, without starting the
// application again.
TEST_F(ScreenStackTest, PerformanceOverlayFollowsTheLogSwitchFrameByFrame)
{
    ProbeScreen screen(RED);
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    reg_set_dword(MAKER_KEY, u"Log", 1);
    auto logged = render_frame();
    // This is the last pixel of the box of 150 by 20; its neighbours to the right and below must
    // keep the full red.
    EXPECT_EQ(logged->at(149, 19), 0x7800) << "the box is dimmed to half";
    EXPECT_EQ(logged->at(150, 19), to_565(RED));
    EXPECT_EQ(logged->at(149, 20), to_565(RED));
    EXPECT_EQ(application->overlay().frame_times().size(), 1u);

    reg_set_dword(MAKER_KEY, u"Log", 0);
    screen.invalidate();
    auto plain = render_frame();
    EXPECT_EQ(plain->at(149, 19), to_565(RED));
    get_log();
}

TEST_F(ScreenStackTest, PoppingScreens)
{
    ProbeScreen bottom(RED), middle(GREEN), top(BLUE);
    ProbeScreen stranger;
    application->push_screen(&bottom, ScreenLayer::Full, ScreenChange::Instant);
    application->push_screen(&middle, ScreenLayer::Full, ScreenChange::Instant);
    application->push_screen(&top, ScreenLayer::Full, ScreenChange::Instant);
    // A screen that was not pushed is refused and the listener is not told, so only three of the
    // four pops are counted below.
    EXPECT_FALSE(application->pop_screen(&stranger, ScreenChange::Instant));

    // A screen that is not on top goes without touching the top.
    EXPECT_TRUE(application->pop_screen(&middle, ScreenChange::Instant));
    EXPECT_EQ(application->top_screen(), &top);
    EXPECT_TRUE(top.visible());
    EXPECT_FALSE(middle.visible());

    EXPECT_TRUE(application->pop_screen(&top, ScreenChange::Instant));
    // The middle screen has already gone, so the bottom one is uncovered next.
    EXPECT_TRUE(bottom.visible());
    EXPECT_TRUE(application->pop_screen(&bottom, ScreenChange::Instant));
    EXPECT_TRUE(application->screens().empty());
    EXPECT_EQ(listener.popped, 3);

    // From now on the frame is the background colour.
    application->set_background(Color { 0, 0, 255, 255 });
    auto frame = render_frame();
    EXPECT_EQ(frame->at(240, 320), to_565(BLUE));
    // Input and ticks with an empty stack are ignored.
    application->tick(0.05);
    application->on_key(KeyEvent { KeyEnter, true, true });
}

}
