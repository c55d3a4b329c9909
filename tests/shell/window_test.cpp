// The window: time steps, output modes, resizing, the command-line hand-over inside one
// process, and SDL events reaching the top screen.

#include "tests/shell/ShellFixture.h"

#include "platform/MessageLoop.h"
#include "runtime/Log.h"
#include "runtime/Registry.h"
#include "shell/DisplayReader.h"
#include "shell/GameBase.h"
#include "shell/InstanceChannel.h"
#include "shell/ScreenSettings.h"
#include "shell/SdlScreen.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The time fake_clock() reports, in milliseconds. It lives at file scope because fake_clock()
// takes no arguments, and nothing resets it between tests, so a test that installs the clock gives
// it a starting value of its own before the first frame or timer it steps.
uint32_t g_fake_ticks = 0;
uint32_t fake_clock()
{
    return g_fake_ticks;
}

TEST(TimeStep, IsClampedBetweenOneMillisecondAndATenthOfASecond)
{
    struct Case {
        uint32_t last, now;
        double seconds;
    };
    // The elapsed time is an unsigned 32-bit difference, so a wrapped count still comes out right:
    // 0x10 - 0xFFFFFFF0 is 0x20, which is 32 ms or 0.032 s. The clamp works on that result: 2000
    // ms is cut to 0.1 s, and 0 ms is raised to 0.001 s, so a step is never zero.
    const Case cases[] = {
        { 1000, 3000, 0.1 },          // a 2-second gap
        { 1000, 1000, 0.001 },        // two frames in one millisecond
        { 1000, 1001, 0.001 },
        { 1000, 1040, 0.04 },
        { 0xFFFFFFF0u, 0x10, 0.032 }, // the tick count wrapped
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GameBase::time_step(c.last, c.now), c.seconds) << c.last << " -> " << c.now;
}

TEST(ScreenSettings, CommandLineOptions)
{
    ScreenSettings settings;
    EXPECT_EQ(settings.width, 480);
    EXPECT_EQ(settings.height, 640);
    EXPECT_EQ(settings.dpi, 192);
    // The options stand on both sides of a plain word, so the parser has to find them anywhere in
    // the list and not just at its front.
    std::vector<std::string> arguments { "--size", "240x320", "city", "--dpi", "96" };
    std::string error;
    ASSERT_TRUE(parse_screen_options(arguments, settings, error)) << error;
    EXPECT_EQ(settings.width, 240);
    EXPECT_EQ(settings.height, 320);
    EXPECT_EQ(settings.dpi, 96);
    // Options are taken out of the vector together with their values; whatever is left belongs to
    // the caller.
    EXPECT_EQ(arguments, std::vector<std::string> { "city" });

    for (const char* bad : { "240", "x320", "0x320", "240x", "240x320x1", "-5x10" }) {
        // A new vector for each round, because the parser edits the one it is given.
        std::vector<std::string> wrong { "--size", bad };
        EXPECT_FALSE(parse_screen_options(wrong, settings, error)) << bad;
    }
    // An option at the very end has no value to take, which must be an error and not a read past
    // the list.
    std::vector<std::string> missing { "--dpi" };
    EXPECT_FALSE(parse_screen_options(missing, settings, error));

    // The smallest window the screens lay out in, and no smaller.
    std::vector<std::string> smallest { "--size", "120x160" };
    // This also sets the 120x160 that the refused sizes below must leave in place, since the same
    // settings object is used throughout.
    ASSERT_TRUE(parse_screen_options(smallest, settings, error)) << error;
    EXPECT_EQ(settings.width, 120);
    EXPECT_EQ(settings.height, 160);
    // The first two sizes are one pixel short on a single side, so width and height are each shown
    // to be checked alone.
    for (const char* small : { "119x160", "120x159", "10x10" }) {
        std::vector<std::string> wrong { "--size", small };
        EXPECT_FALSE(parse_screen_options(wrong, settings, error)) << small;
        // The message has to name the limit, so that whoever typed the size learns what would be
        // accepted.
        EXPECT_NE(error.find("120x160"), std::string::npos) << error;
        EXPECT_EQ(settings.width, 120) << "a refused size changes nothing";
    }
}

// Brings the application up in display mode, so that a display and its back buffer exist when a
// test begins. Tests of window mode switch over themselves with use_window(true), after which
// display() is null.
class WindowTest : public ShellTest {
protected:
    void SetUp() override
    {
        // Must come first: it creates the application that the calls below configure.
        start();
        application->use_window(false);
        application->set_input_exclusive(false);
        application->use_display(0);
    }
    // Asks the application each time and keeps no reference, because a test may replace the
    // application halfway, as the one comparing the idle loops does.
    GameBase& window() { return application->window(); }
};

TEST_F(WindowTest, StartsInDisplayModeAtTheDefaultScreen)
{
    // An assertion that ends the test, since the display is dereferenced further down.
    ASSERT_NE(window().display(), nullptr);
    EXPECT_FALSE(window().window_mode());
    DisplayInfo r = application->screen_rect();
    EXPECT_EQ(r.width, 480);
    EXPECT_EQ(r.height, 640);
    EXPECT_EQ(r.usable_width, 480);
    EXPECT_EQ(r.usable_height, 640);
    EXPECT_EQ(r.logical_dpi, 192);
    EXPECT_EQ(r.orientation, 0);
    // The parentheses around the Size are needed: the preprocessor would otherwise take the comma
    // inside the braces as one between macro arguments.
    EXPECT_EQ(window().display()->back_buffer().size(), (Size { 480, 640 }));

    // Window mode drops the display and ticks by the 40 ms timer; back again brings it back.
    application->use_window(true);
    EXPECT_EQ(window().display(), nullptr);
    EXPECT_TRUE(window().window_mode());
    application->use_display(0);
    EXPECT_NE(window().display(), nullptr);
}

TEST_F(WindowTest, FrameStepsFollowTheClockWithinTheClamp)
{
    ProbeScreen screen;
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    window().set_clock_for_testing(&fake_clock);
    g_fake_ticks = 50000;
    window().frame(); // the step from the real clock's last tick is clamped either way
    g_fake_ticks += 2000;
    window().frame();
    // The clock stands still between two frames, which is the case of an elapsed time of 0 and
    // gives the lower limit of 0.001 s.
    g_fake_ticks += 0;
    window().frame();
    g_fake_ticks += 25;
    window().frame();
    // Four frames must give four ticks before they are indexed. The first is left unchecked
    // because it starts from a reading of the real clock; the others follow from 2000, 0 and 25
    // ms.
    ASSERT_EQ(screen.ticks.size(), 4u);
    EXPECT_DOUBLE_EQ(screen.ticks[1], 0.1);
    EXPECT_DOUBLE_EQ(screen.ticks[2], 0.001);
    EXPECT_DOUBLE_EQ(screen.ticks[3], 0.025);
}

TEST_F(WindowTest, WindowModeTicksAndRepaintsOnTheTimer)
{
    ProbeScreen screen(Color { 0, 255, 0, 255 });
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    application->use_window(true);
    window().set_clock_for_testing(&fake_clock);
    g_fake_ticks = 70000;
    // The timer message is sent by hand and handled before the call returns, so the test needs
    // neither a running loop nor real time.
    platform::send_message(window().window(), platform::WM_TIMER, GameBase::REPAINT_TIMER, 0);
    g_fake_ticks += 40;
    platform::send_message(window().window(), platform::WM_TIMER, GameBase::REPAINT_TIMER, 0);
    ASSERT_EQ(screen.ticks.size(), 2u);
    // Only the second step is measured between two readings of the fake clock: 70040 - 70000 is 40
    // ms, or 0.04 s.
    EXPECT_DOUBLE_EQ(screen.ticks[1], 0.04);
    auto shown = PixelBuffer::create(480, 640);
    window().screen()->read_screen(*shown);
    // Full green in a 16-bit 5-6-5 pixel sets the six middle bits, 0x3F << 5, which is 0x07E0.
    EXPECT_EQ(shown->at(240, 320), 0x07E0) << "the timer's paint shows the frame";

    // A minimized window neither ticks nor paints.
    platform::send_message(window().window(), platform::WM_ACTIVATE, 0, 0);
    platform::send_message(window().window(), platform::WM_TIMER, GameBase::REPAINT_TIMER, 0);
    EXPECT_EQ(screen.ticks.size(), 2u);
}

TEST_F(WindowTest, FramesAreDrawnIntoTheBackBufferOnlyWhenSomethingChanged)
{
    ProbeScreen screen(Color { 0, 0, 255, 255 });
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    // The reference stays good only while this display exists, so the test must not switch to
    // window mode or resize while using it.
    PixelBuffer& back = window().display()->back_buffer();
    window().frame();
    EXPECT_EQ(back.at(5, 5), 0x001F);
    window().frame(); // the one extra frame
    // A mark written behind the window's back. Were the next frame to draw, the blue 0x001F would
    // cover it; if the 0 is still there, nothing was drawn.
    back.at(5, 5) = 0;
    window().frame();
    EXPECT_EQ(back.at(5, 5), 0) << "a static screen is not drawn again";
    // The screen looks the same as before, so only this request can make the next frame draw over
    // the mark.
    screen.invalidate();
    window().frame();
    EXPECT_EQ(back.at(5, 5), 0x001F);
}

TEST_F(WindowTest, AStillScreenWaitsForTheNextMessageAndThePlainLoopKeepsTurning)
{
    // Over the same 300 ms, then a key and the close: the plain loop ticks every 10 ms, the
    // waiting one only until the screen is drawn, then once more for the key.
    struct Case {
        IdleLoop loop;
        // Bounds and not exact counts, because real time passes here. Some 350 ms at 10 ms a turn
        // is about 35 ticks for the plain loop; 12 leaves room for a slow machine, and the waiting
        // loop's most, 8, stays below that, so the two cannot be confused.
        size_t least_ticks, most_ticks;
    };
    for (const Case& c : { Case { IdleLoop::Wait, 3, 8 }, Case { IdleLoop::Sleep, 12, 1000 } }) {
        // Each case needs a new application, because the close that ends run() also destroys the
        // window. The old one is let go before start() makes the next.
        application.reset();
        start();
        application->use_window(false);
        application->use_display(0);
        ProbeScreen screen;
        application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
        window().set_idle_loop(c.loop);
        // The thread gets its own copy of the handle and only posts messages, so it never touches
        // the application or the screen while the main thread is running them.
        std::thread user([handle = window().window()] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            platform::post_message(handle, platform::WM_KEYDOWN, 0x41, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            platform::post_message(handle, platform::WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(window().run(), 0);
        // A std::thread that is destroyed while still joinable ends the process, so it is joined
        // before the checks that can leave the test early.
        user.join();
        EXPECT_EQ(screen.keys.size(), 1u) << "the key ended the wait";
        EXPECT_GE(screen.ticks.size(), c.least_ticks);
        EXPECT_LE(screen.ticks.size(), c.most_ticks);
        if (c.loop == IdleLoop::Wait) {
            // The key ended a wait of about 300 ms; the turn after it steps by one busy turn
            // (10 ms, a little more on a slow machine), not by the clamped 0.1 s of the wait, so
            // what the key sets in motion does not jump.
            ASSERT_GE(screen.ticks.size(), 4u);
            EXPECT_GE(screen.ticks[3], 0.001);
            EXPECT_LT(screen.ticks[3], 0.05);
        }
        // The application was given a pointer to a local screen, which has to be taken off before
        // it goes out of scope at the end of the round.
        application->pop_screen(&screen, ScreenChange::Instant);
    }
}

// A screen timed by its own period, as a movie node is: it asks to be ticked again after
// `period` seconds.
class PeriodicScreen : public ProbeScreen {
public:
    double period { 0.5 };
    // Tells the loop how long it may leave a still screen alone, in seconds: 0.5 here becomes a
    // repaint_period() of 500 ms in window mode.
    double idle_tick_period() const override { return period; }
};

TEST_F(WindowTest, AfterAnIdleWaitTheScreenIsSteppedByTheWholeWait)
{
    // The waiting loop, for real: the screen asks for 0.5 s and is woken after it; each of those
    // steps is the half second that passed, not the 0.1 s of a busy turn.
    PeriodicScreen screen;
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    window().set_idle_loop(IdleLoop::Wait);
    std::thread user([handle = window().window()] {
        // Long enough for three waits of 500 ms after the opening ticks, with 300 ms to spare; the
        // check below asks for two.
        std::this_thread::sleep_for(std::chrono::milliseconds(1800));
        platform::post_message(handle, platform::WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(window().run(), 0);
    user.join();
    std::vector<double> long_steps;
    for (double step : screen.ticks) {
        // Picks out the steps that followed a wait. The opening ticks come in busy turns and stay
        // within the limit, so they drop out.
        if (step > GameBase::BUSY_STEP_LIMIT)
            long_steps.push_back(step);
    }
    // Without this the loop below would pass on an empty list.
    ASSERT_GE(long_steps.size(), 2u) << "ticks: " << screen.ticks.size();
    for (double step : long_steps) {
        EXPECT_GE(step, 0.5);
        // The wait may overrun its period, but by no more than one busy step.
        EXPECT_LT(step, 0.5 + GameBase::BUSY_STEP_LIMIT);
    }
    application->pop_screen(&screen, ScreenChange::Instant);
}

TEST_F(WindowTest, TheWindowModeTimerAtTheIdlePaceStepsByItsPeriod)
{
    PeriodicScreen screen;
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    application->use_window(true);
    window().set_clock_for_testing(&fake_clock);
    g_fake_ticks = 90000;
    auto timer = [&] { platform::send_message(window().window(), platform::WM_TIMER, GameBase::REPAINT_TIMER, 0); };
    timer(); // the new screen
    timer(); // the one extra frame
    timer();
    ASSERT_EQ(window().repaint_period(), 500u) << "nothing changed: the timer waits for the screen's period";
    // Exactly the period the timer was set to, so the step is the whole 0.5 s. The ordinary clamp
    // would have cut it to 0.1 s and the screen would run slow.
    g_fake_ticks += 500;
    timer();
    EXPECT_DOUBLE_EQ(screen.ticks.back(), 0.5);
    // A timer that came far too late (a machine that slept) moves by one busy turn more only.
    g_fake_ticks += 60000;
    timer();
    EXPECT_DOUBLE_EQ(screen.ticks.back(), 0.5 + GameBase::BUSY_STEP_LIMIT);
    application->pop_screen(&screen, ScreenChange::Instant);
}

TEST_F(WindowTest, TheWindowModeTimerSlowsWhileNothingChanges)
{
    ProbeScreen screen(Color { 0, 255, 0, 255 });
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    application->use_window(true);
    // Each call is one turn of the timer, so the number of turns is exact whatever real time
    // passes.
    auto timer = [&] { platform::send_message(window().window(), platform::WM_TIMER, GameBase::REPAINT_TIMER, 0); };
    timer(); // the new screen
    timer(); // the one extra frame
    // Both turns so far drew something, so the pace has not dropped yet; it takes a turn that
    // finds nothing changed.
    EXPECT_EQ(window().repaint_period(), GameBase::REPAINT_PERIOD_MS);
    timer();
    EXPECT_EQ(window().repaint_period(), static_cast<uint32_t>(IDLE_WAIT_LIMIT_MS)) << "nothing changed";
    EXPECT_EQ(screen.ticks.size(), 3u) << "the screen is still ticked";

    // A change is painted at the 40 ms pace again.
    screen.invalidate();
    timer();
    EXPECT_EQ(window().repaint_period(), GameBase::REPAINT_PERIOD_MS);

    // The plain loop repaints every 40 ms whatever happens.
    window().set_idle_loop(IdleLoop::Sleep);
    // Three turns, because that is how many it took to slow down above: under this loop the third
    // must still leave the short period in place.
    for (int i = 0; i < 3; ++i)
        timer();
    EXPECT_EQ(window().repaint_period(), GameBase::REPAINT_PERIOD_MS);
}

TEST_F(WindowTest, AResizedWindowIsAResolutionChange)
{
    ProbeScreen screen;
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    // Resizes the real window as well as pushing the event, so that the size read from the window
    // and the size in the event agree.
    SDL_SetWindowSize(window().screen()->window(), 320, 400);
    // Whatever the driver reports itself, the event of a user's resize is this one.
    SDL_Event event {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    event.window.windowID = SDL_GetWindowID(window().screen()->window());
    event.window.data1 = 320;
    event.window.data2 = 400;
    SDL_PushEvent(&event);
    drain();
    // At least one, not exactly one: the video driver may report the resize itself in addition to
    // the pushed event.
    EXPECT_GE(listener.resolution_changes, 1);
    DisplayInfo r = application->screen_rect();
    EXPECT_EQ(r.usable_width, 320);
    EXPECT_EQ(r.usable_height, 400);
    EXPECT_EQ(window().display()->back_buffer().size(), (Size { 320, 400 }));
    // The new size reaches the screen's layout with the next tick, so checking it straight after
    // drain() would be too early.
    application->tick(0.01);
    EXPECT_EQ(screen.size(), (Size { 320, 400 })) << "the layout follows the window";

    // Other settings changes do not read the display again.
    int before = listener.resolution_changes;
    // The window really changes, so a display read by mistake would show up as a width of 300.
    // There is no drain() afterwards, because the driver's own event for this resize would count
    // as a true resolution change.
    SDL_SetWindowSize(window().screen()->window(), 300, 300);
    platform::send_message(window().window(), platform::WM_SETTINGCHANGE, 12, 0);
    EXPECT_EQ(listener.resolution_changes, before);
    EXPECT_EQ(application->screen_rect().usable_width, 320);
}

TEST_F(WindowTest, ReadingTheScreenTakesNoMoreThanTheBufferHolds)
{
    // The window has grown before anyone heard of it: what it shows is larger than the buffer,
    // which lies in a block with guard pixels after it.
    SdlScreen& screen = *window().screen();
    SDL_SetWindowSize(screen.window(), 600, 800);
    auto frame = PixelBuffer::create(600, 800);
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 600; ++x)
            frame->at(x, y) = 0xF800;
    }
    ASSERT_TRUE(screen.present(*frame));
    // pitch_for() answers in bytes; a pixel is two bytes, so half of it is the row length in
    // pixels.
    const int pitch = PixelBuffer::pitch_for(480) / 2;
    // The buffer's 640 rows, then 600 * 160 = 96000 guard pixels: as many as the window's extra
    // 160 rows of 600 would take. The filler 0x1234 differs from both the red that is shown and
    // black, so any stray write can be seen.
    std::vector<Pixel> block(static_cast<size_t>(pitch) * 640 + 600 * 160, 0x1234);
    // The buffer works directly on the block's memory and takes its pitch in bytes again, so the
    // block must outlive it and must not be resized.
    PixelBuffer into(block.data(), 480, 640, pitch * 2);
    screen.read_screen(into);
    EXPECT_EQ(into.at(0, 0), 0xF800);
    EXPECT_EQ(into.at(479, 639), 0xF800);
    // Counts from the first pixel after the last row, as an overrun by too many rows would land
    // there.
    size_t touched = std::count_if(block.begin() + static_cast<std::ptrdiff_t>(pitch) * 640, block.end(),
        [](Pixel p) { return p != 0x1234; });
    EXPECT_EQ(touched, 0u) << "pixels written past the buffer";

    // A window smaller than the buffer fills what it has; the rest is black.
    SDL_SetWindowSize(screen.window(), 100, 50);
    auto small = PixelBuffer::create(100, 50);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x)
            small->at(x, y) = 0x07E0;
    }
    ASSERT_TRUE(screen.present(*small));
    // The same buffer, still red from the first read, so black outside the small window proves
    // that the rest is cleared and not merely left alone.
    screen.read_screen(into);
    // The window's last pixel, and then its neighbours to the right and below: an edge that is off
    // by one fails here.
    EXPECT_EQ(into.at(99, 49), 0x07E0);
    EXPECT_EQ(into.at(100, 49), 0x0000);
    EXPECT_EQ(into.at(99, 50), 0x0000);
    EXPECT_EQ(into.at(479, 639), 0x0000);
}

TEST_F(WindowTest, CommandLinesWaitingTogetherAreDeliveredNewestFirst)
{
    for (const char16_t* text : { u"first", u"%CommandLineEmpty%", u"third" }) {
        auto data = std::make_unique<CopyData>();
        String line = text;
        for (char16_t unit : line) {
            // The text travels as UTF-16 with the low byte first: 'f', 0x0066, goes out as 0x66,
            // 0x00.
            data->bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
            data->bytes.push_back(static_cast<uint8_t>(unit >> 8));
        }
        // The message can carry only an integer, so the pointer is cast and release() gives up
        // ownership; from here on the receiver has to free the data.
        platform::send_message(window().window(), platform::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(data.release()));
    }
    EXPECT_TRUE(listener.command_lines.empty()) << "delivered later, through message 0x422";
    drain();
    // The placeholder for an empty command line arrives as an empty string, and it still keeps its
    // place in the order.
    EXPECT_EQ(listener.command_lines, (std::vector<String> { u"third", u"", u"first" }));
}

TEST_F(WindowTest, QuitEndsTheLoopAndClosingDestroysTheWindow)
{
    // Asked for before the loop runs, so the request has to be remembered until run() looks for
    // it.
    application->quit();
    EXPECT_EQ(window().run(), 0);
    platform::post_message(window().window(), platform::WM_CLOSE, 0, 0);
    // The earlier quit ended one run only; this one goes on to handle the posted close, as the
    // vanished window shows.
    EXPECT_EQ(window().run(), 0);
    EXPECT_FALSE(platform::is_window(window().window()));
}

// ---- input --------------------------------------------------------------------------------

class InputTest : public WindowTest {
protected:
    void SetUp() override
    {
        // Set before the application starts, so that logging is already on when the first messages
        // arrive.
        reg_set_dword(MAKER_KEY, u"Log", 1);
        WindowTest::SetUp();
        application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    }
    void TearDown() override
    {
        // The log stream follows the value; switched off, it lets go of this test's file.
        reg_set_dword(MAKER_KEY, u"Log", 0);
        // Changing the value closes nothing by itself: the log looks at it only when it is asked
        // for a stream.
        get_log();
    }
    void push_key(SDL_EventType type, SDL_Keycode key, bool repeat)
    {
        SDL_Event event {};
        event.type = type;
        event.key.windowID = window_id();
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        // Only the key symbol is filled in; the scancode stays 0, so these tests hold only while
        // keys are translated by symbol.
        event.key.keysym.sym = key;
        // SDL copies the event into its queue, so a local one will do.
        SDL_PushEvent(&event);
    }
    void push_button(SDL_EventType type, int x, int y)
    {
        SDL_Event event {};
        event.type = type;
        event.button.windowID = window_id();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
    // The event's button state is left at 0, so whether the pen is down has to be known from the
    // button events before it.
    void push_motion(int x, int y)
    {
        SDL_Event event {};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = window_id();
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }
    void push_text(const char* utf8)
    {
        SDL_Event event {};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window_id();
        // SDL keeps the text in a fixed array inside the event; the copy is cut to fit and always
        // terminated.
        SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
        SDL_PushEvent(&event);
    }
    void push_window_event(SDL_WindowEventID id)
    {
        SDL_Event event {};
        event.type = SDL_WINDOWEVENT;
        event.window.event = id;
        event.window.windowID = window_id();
        SDL_PushEvent(&event);
    }
    uint32_t window_id() { return SDL_GetWindowID(window().screen()->window()); }

    ProbeScreen screen;
};

TEST_F(InputTest, HeldKeyRepeatsWithFirstFalseAndIsLogged)
{
    push_key(SDL_KEYDOWN, SDLK_LEFT, false);
    push_key(SDL_KEYDOWN, SDLK_LEFT, true);
    push_key(SDL_KEYDOWN, SDLK_LEFT, true);
    push_key(SDL_KEYUP, SDLK_LEFT, false);
    push_key(SDL_KEYDOWN, SDLK_F5, false); // no key code of ours
    drain();
    ASSERT_EQ(screen.keys.size(), 5u);
    struct Expected {
        int key;
        bool pressed, first;
    };
    // A release counts as first, and only the repeats of a held key do not. A key without a code
    // of its own is still delivered, as KeyNone.
    const Expected expected[] = { { KeyLeft, true, true }, { KeyLeft, true, false }, { KeyLeft, true, false },
        { KeyLeft, false, true }, { KeyNone, true, true } };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(screen.keys[i].key, expected[i].key) << i;
        EXPECT_EQ(screen.keys[i].pressed, expected[i].pressed) << i;
        EXPECT_EQ(screen.keys[i].first, expected[i].first) << i;
    }
    std::string log = read_log(folders);
    // The log has the Windows virtual-key number and then the name: 37 is the left arrow, and F5
    // keeps its 116 even though its name is None.
    EXPECT_NE(log.find("WM_KEYDOWN = 37(Left) lParam="), std::string::npos) << log;
    EXPECT_NE(log.find("WM_KEYUP = 37(Left) lParam="), std::string::npos);
    EXPECT_NE(log.find("WM_KEYDOWN = 116(None) lParam="), std::string::npos);
    EXPECT_NE(log.find(" ticks="), std::string::npos);
}

TEST_F(InputTest, TypedTextArrivesAsUtf16AndControlCharactersAreLoggedOnly)
{
    // One, two and three bytes in UTF-8 but a single UTF-16 unit each, so a conversion that went
    // byte by byte would give six characters instead of three.
    push_text("aé€");
    push_key(SDL_KEYDOWN, SDLK_RETURN, false);
    drain();
    // Return adds no character here; it reaches the screen as a key, and its carriage return shows
    // up in the log alone.
    EXPECT_EQ(screen.chars, u"aé€");
    ASSERT_EQ(screen.keys.size(), 1u);
    EXPECT_EQ(screen.keys[0].key, KeyEnter);
    std::string log = read_log(folders);
    EXPECT_NE(log.find("WM_CHAR=é lParam="), std::string::npos) << log;
    EXPECT_NE(log.find("WM_CHAR=\r lParam="), std::string::npos) << "the carriage return is logged";
}

TEST_F(InputTest, PenDownMoveUpGivesButtonMoveButton)
{
    push_button(SDL_MOUSEBUTTONDOWN, 10, 20);
    push_motion(15, 25);
    push_motion(16, 26);
    push_button(SDL_MOUSEBUTTONUP, 16, 26);
    push_motion(100, 100); // no pen on the screen: nothing
    drain();
    ASSERT_EQ(screen.buttons.size(), 2u);
    EXPECT_TRUE(screen.buttons[0].pressed);
    EXPECT_EQ(screen.buttons[0].x, 10);
    EXPECT_EQ(screen.buttons[0].y, 20);
    ASSERT_EQ(screen.moves.size(), 2u);
    EXPECT_EQ(screen.moves[0].x, 15);
    EXPECT_EQ(screen.moves[0].y, 25);
    EXPECT_FALSE(screen.buttons[1].pressed);
    // An ordinary release differs from a lost capture only in this flag and in its real
    // coordinates.
    EXPECT_FALSE(screen.buttons[1].cancelled);
    EXPECT_EQ(screen.buttons[1].x, 16);
    EXPECT_EQ(screen.buttons[1].y, 26);
}

TEST_F(InputTest, LosingTheCaptureMidGestureCancelsAtTheSentinel)
{
    push_button(SDL_MOUSEBUTTONDOWN, 30, 40);
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    push_button(SDL_MOUSEBUTTONUP, 30, 40); // already over
    drain();
    // The press and the cancellation make two; the release that comes afterwards finds no gesture
    // open and adds nothing.
    ASSERT_EQ(screen.buttons.size(), 2u);
    EXPECT_FALSE(screen.buttons[1].pressed);
    EXPECT_TRUE(screen.buttons[1].cancelled);
    // A point far outside any window, so that the release cannot land on whatever was pressed.
    EXPECT_EQ(screen.buttons[1].x, -1000000);
    EXPECT_EQ(screen.buttons[1].y, -1000000);
}

TEST_F(InputTest, HotKeyWithTheKeyUpBitIsARelease)
{
    // The key code sits in the upper 16 bits and the flags in the lower: 0x70 << 16 with 0x1000 is
    // 0x701000. The release is posted first, so each message has to be judged by its own bit and
    // not by a press before it.
    platform::post_message(window().window(), platform::WM_HOTKEY, 7, (0x70 << 16) | 0x1000);
    platform::post_message(window().window(), platform::WM_HOTKEY, 7, (0x70 << 16));
    drain();
    ASSERT_EQ(screen.keys.size(), 2u);
    EXPECT_EQ(screen.keys[0].key, KeySoftLeft);
    EXPECT_FALSE(screen.keys[0].pressed);
    EXPECT_TRUE(screen.keys[1].pressed);
    EXPECT_NE(read_log(folders).find("WM_HOTKEY = 7(SOFT_LEFT)"), std::string::npos);
}

TEST_F(InputTest, MinimizedWindowStopsDrawingUntilRestored)
{
    push_window_event(SDL_WINDOWEVENT_MINIMIZED);
    // Drained after each event, so that the state in between can be seen; with both queued
    // together only the last one would show.
    drain();
    EXPECT_TRUE(window().inactive());
    push_window_event(SDL_WINDOWEVENT_RESTORED);
    drain();
    EXPECT_FALSE(window().inactive());
}

}
