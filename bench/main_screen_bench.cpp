// The main screen of Weather with three cities (five forecast days each) on the shipped skin
// at 480 x 640 and 192 dpi, headless on SDL's dummy driver, or under a real X server with
// SDL_VIDEODRIVER=x11 and DISPLAY set (the loop's figures mean something only there: the dummy
// driver has no way to sleep until an event and polls every millisecond instead):
//
//   BM_MainFrame/compose        the whole screen composed again (as after any change)
//   BM_MainFrame/sliding        one frame while the page strip slides between two pages
//   BM_MainFrame/at_rest        one idle turn: the time step, no drawing (nothing changed)
//   BM_MainFrame/memcpy         the peer: one memcpy of the frame's bytes
//   BM_MainLoop/three_cities/wait   the real main loop with the main screen shown for 60 s
//                               (WEATHER_BENCH_IDLE_SECONDS) after 0.6 s of settling, waiting
//                               for the next event after a turn that drew nothing; cpu_percent
//                               is the process's CPU time over wall time
//   BM_MainLoop/three_cities/sleep  the peer: the plain loop (10 ms sleep after every idle turn)
//   BM_MainLoop/bare_shell      the loop with an empty screen
//   BM_Arrival/wait, /sleep     a city's forecast file renamed into place while the loop waits:
//                               arrived_150ms counts the trials whose page showed it 150 ms
//                               after the rename (a cross-thread wake-up of the scheduler ends
//                               each run)
//   BM_KeyPress/wait, /sleep    a key press (SDL's queue, from another thread) on the still
//                               screen: drawn_17ms counts the trials whose page slide had been
//                               drawn one 60 Hz frame after the press
//   BM_StartIdle/wait, /sleep   the built Weather's first 10 s from its start (splash, main
//                               screen, then still): cpu_percent of one core
//   BM_Start/weather            start of the built Weather to its main screen pushed
//                               ("WinMain splash 4" in its log), in a program folder of its own
//   BM_Start/bare_sdl_window    the peer and floor: a bare SDL program's start to its window shown
//
// Everything runs in folders of its own (program folder, registry, temp, runtime, queue).

#include "bench/FramePeers.h"
#include "bench/MainScreenFixture.h"
#include "fetcher/Forecast.h"
#include "platform/MessageLoop.h"
#include "runtime/LanguageTable.h"
#include "runtime/Paths.h"
#include "runtime/Registry.h"
#include "screens/FormMain.h"
#include "screens/IconPageWidget.h"
#include "screens/ProgramNodeTypes.h"
#include "shell/Application.h"
#include "shell/GameBase.h"
#include "shell/IdleWait.h"
#include "shell/ScreenSettings.h"
#include "shell/SdlScreen.h"
#include "runtime/ActiveObject.h"
#include "skin/Properties.h"
#include "weather/WeatherSettings.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <mqueue.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int W = 480;
constexpr int H = 640;

using bench_fixture::BenchFolders;
using bench_fixture::log_holds;

// Three cities whose forecasts are fresh, so nothing is fetched.
const std::vector<bench_fixture::BenchCity> three_cities { { "GMXX0007", "Berlin, Germany", 3, 26, 30 },
    { "UKXX0085", "London, United Kingdom", 7, 27, 30 }, { "NOXX0029", "Tromso, Norway", 11, 28, 30 } };

BenchFolders* folders = nullptr;

struct MainScreen : bench_fixture::MainScreen {
    MainScreen()
        : bench_fixture::MainScreen(W, H)
    {
    }
};

void BM_MainFrame_compose(benchmark::State& state)
{
    MainScreen screen;
    auto frame = PixelBuffer::create(W, H);
    RenderSurface surface = RenderSurface::wrap(*frame);
    for (auto _ : state) {
        screen.main->root().invalidate();
        screen.main->pages().invalidate();
        screen.application->tick(0.01);
        screen.application->render(surface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_MainFrame_compose)->Name("BM_MainFrame/compose")->Unit(benchmark::kMillisecond);

void BM_MainFrame_sliding(benchmark::State& state)
{
    MainScreen screen;
    auto frame = PixelBuffer::create(W, H);
    RenderSurface surface = RenderSurface::wrap(*frame);
    IconPageWidget& pages = screen.main->pages();
    for (auto _ : state) {
        // Back and forth between the first two pages, 16 ms a frame.
        if (pages.scroll_position() == pages.target())
            pages.slide_by(pages.target() == 0 ? 1 : -1);
        screen.application->tick(0.016);
        screen.application->render(surface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_MainFrame_sliding)->Name("BM_MainFrame/sliding")->Unit(benchmark::kMillisecond);

void BM_MainFrame_at_rest(benchmark::State& state)
{
    MainScreen screen;
    GameBase& window = screen.application->window();
    for (auto _ : state) {
        platform::Message message;
        if (platform::peek_message(message))
            platform::dispatch_message(message);
        window.frame();
    }
}
BENCHMARK(BM_MainFrame_at_rest)->Name("BM_MainFrame/at_rest")->Unit(benchmark::kMicrosecond);

void BM_MainFrame_memcpy(benchmark::State& state)
{
    copy_frame_bytes(state, W, H);
}
BENCHMARK(BM_MainFrame_memcpy)->Name("BM_MainFrame/memcpy")->Unit(benchmark::kMillisecond);

// The real main loop for `seconds` (another thread closes the window), as CPU share.
double idle_cpu_percent(tavlo::Application& application, double seconds)
{
    double cpu = process_cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    run_main_loop_for(application, seconds);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (process_cpu_seconds() - cpu) / wall;
}

double idle_seconds()
{
    const char* chosen = getenv("WEATHER_BENCH_IDLE_SECONDS");
    return chosen ? std::max(1.0, atof(chosen)) : 60.0;
}

void run_until(tavlo::Application& application, const std::function<void()>& act, std::chrono::milliseconds after);

void BM_MainLoop_three_cities(benchmark::State& state, IdleLoop loop)
{
    MainScreen screen;
    screen.application->window().set_idle_loop(loop);
    // Start-up excluded: the loop's first turns draw the screen once more.
    run_until(*screen.application, [] { }, std::chrono::milliseconds(600));
    for (auto _ : state)
        state.counters["cpu_percent"] = idle_cpu_percent(*screen.application, idle_seconds());
    // How long the still screen lets its ticks pause (the wait is at most a second).
    state.counters["tick_period_s"] = std::min(screen.application->idle_tick_period(), 1e9);
}
BENCHMARK_CAPTURE(BM_MainLoop_three_cities, wait, IdleLoop::Wait)->Name("BM_MainLoop/three_cities/wait")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_MainLoop_three_cities, sleep, IdleLoop::Sleep)->Name("BM_MainLoop/three_cities/sleep")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Ends the main loop from another thread the way work of other threads comes back: a
// scheduler wake-up whose handler posts the quit.
class LoopStopper final : public CActive {
public:
    void arm() { CActiveScheduler::instance().set_active(*this); }
    void stop() { CActiveScheduler::instance().notify(*this); }
    void RunL() override { platform::post_quit_message(0); }
    void DoCancel() override { stop(); }
};

// Runs the real loop until `at` after the event that `act` starts on another thread.
void run_until(tavlo::Application& application, const std::function<void()>& act, std::chrono::milliseconds after)
{
    LoopStopper stopper;
    stopper.arm();
    std::thread other([&] {
        // The screen has been still for a while: the loop waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        act();
        std::this_thread::sleep_for(after);
        stopper.stop();
    });
    application.window().run();
    other.join();
}

void BM_Arrival(benchmark::State& state, IdleLoop loop)
{
    MainScreen screen;
    screen.application->window().set_idle_loop(loop);
    int arrived = 0;
    int trials = 0;
    double longest = 0;
    for (auto _ : state) {
        // The last entry is a city (the promotion entry stands after the first).
        City& waiting = screen.settings->city(screen.settings->size() - 1);
        if (waiting.city_code.empty()) {
            state.SkipWithError("the last entry is no city");
            break;
        }
        City fresh = waiting;
        fresh.temp = waiting.temp == 20 ? 21 : 20;
        fresh.request_date = DateTime::now();
        fs::remove(to_utf8(expand_path(forecast_file_name(waiting.city_code))));
        waiting.need_reload = true;
        auto begun = std::chrono::steady_clock::now();
        run_until(*screen.application, [&] { save_forecast(fresh); }, std::chrono::milliseconds(150));
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
        bool shown = !waiting.need_reload && waiting.temp == fresh.temp && !screen.main->root().dirty();
        arrived += shown ? 1 : 0;
        ++trials;
    }
    state.counters["arrived_150ms"] = arrived;
    // A run lasts 400 + 150 ms and what the stop takes: a longer one missed a wake-up.
    state.counters["longest_run_ms"] = longest;
    state.counters["trials"] = trials;
}
BENCHMARK_CAPTURE(BM_Arrival, wait, IdleLoop::Wait)->Name("BM_Arrival/wait")->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Arrival, sleep, IdleLoop::Sleep)->Name("BM_Arrival/sleep")->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_KeyPress(benchmark::State& state, IdleLoop loop)
{
    MainScreen screen;
    GameBase& window = screen.application->window();
    window.set_idle_loop(loop);
    IconPageWidget& pages = screen.main->pages();
    const uint32_t sdl_window = SDL_GetWindowID(window.screen()->window());
    int drawn = 0;
    int trials = 0;
    for (auto _ : state) {
        double before = pages.scroll_position();
        bool right = pages.target() == 0;
        run_until(*screen.application, [&] {
            SDL_Event event {};
            event.type = SDL_KEYDOWN;
            event.key.windowID = sdl_window;
            event.key.state = SDL_PRESSED;
            event.key.keysym.scancode = right ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT;
            event.key.keysym.sym = right ? SDLK_RIGHT : SDLK_LEFT;
            SDL_PushEvent(&event);
            event.type = SDL_KEYUP;
            event.key.state = SDL_RELEASED;
            SDL_PushEvent(&event);
        }, std::chrono::milliseconds(17));
        bool moved = pages.scroll_position() != before && !screen.main->root().dirty() && !pages.dirty();
        drawn += moved ? 1 : 0;
        ++trials;
        // The slide ends before the next press.
        for (int i = 0; i < 200 && pages.scroll_position() != pages.target(); ++i)
            window.frame();
        window.frame();
        window.frame();
    }
    state.counters["drawn_17ms"] = drawn;
    state.counters["trials"] = trials;
}
BENCHMARK_CAPTURE(BM_KeyPress, wait, IdleLoop::Wait)->Name("BM_KeyPress/wait")->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyPress, sleep, IdleLoop::Sleep)->Name("BM_KeyPress/sleep")->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MainLoop_bare_shell(benchmark::State& state)
{
    tavlo::Application application(u"Weather");
    application.use_window(false);
    application.use_display(0);
    Node empty;
    application.push_screen(&empty, ScreenLayer::Full, ScreenChange::Instant);
    for (auto _ : state)
        state.counters["cpu_percent"] = idle_cpu_percent(application, 5.0);
    application.pop_screen(&empty, ScreenChange::Instant);
}
BENCHMARK(BM_MainLoop_bare_shell)->Name("BM_MainLoop/bare_shell")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

pid_t spawn(const std::string& program, int* out)
{
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    char* argv[] = { const_cast<char*>(program.c_str()), nullptr };
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    *out = pipe_ends[0];
    return pid;
}

void BM_Start_weather(benchmark::State& state)
{
    reg_set_dword(MAKER_KEY, u"Log", 1);
    for (auto _ : state) {
        fs::remove(folders->log_file());
        int out = -1;
        auto start = std::chrono::steady_clock::now();
        pid_t pid = spawn(folders->app() + "/Weather", &out);
        while (!log_holds(folders->log_file(), "WinMain splash 4"))
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(out);
    }
    reg_set_dword(MAKER_KEY, u"Log", 0);
}
BENCHMARK(BM_Start_weather)->Name("BM_Start/weather")->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartIdle(benchmark::State& state, const char* loop)
{
    setenv("WEATHER_IDLE_LOOP", loop, 1);
    for (auto _ : state) {
        int out = -1;
        pid_t pid = spawn(folders->app() + "/Weather", &out);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        state.counters["cpu_percent"] = 100.0 * bench_fixture::process_cpu_seconds(pid) / 10.0;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(out);
    }
    unsetenv("WEATHER_IDLE_LOOP");
}
BENCHMARK_CAPTURE(BM_StartIdle, wait, "wait")->Name("BM_StartIdle/wait")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_StartIdle, sleep, "sleep")->Name("BM_StartIdle/sleep")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_Start_bare_sdl_window(benchmark::State& state)
{
    for (auto _ : state) {
        int out = -1;
        auto start = std::chrono::steady_clock::now();
        pid_t pid = spawn(BARE_SDL_WINDOW, &out);
        char buffer[16];
        ssize_t n = read(out, buffer, sizeof buffer);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(n);
        waitpid(pid, nullptr, 0);
        close(out);
    }
}
BENCHMARK(BM_Start_bare_sdl_window)->Name("BM_Start/bare_sdl_window")->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    BenchFolders bench_folders("screens-bench", three_cities, false);
    folders = &bench_folders;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
