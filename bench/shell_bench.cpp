// The shell: one full frame of a test screen at 480 x 640 (tick, compose into the back buffer,
// present through the RGB565 streaming texture) beside one memcpy of the frame's bytes, the
// limit of any present; and the main loop's CPU share with a static screen shown, beside the
// same loop that never sleeps (the upper bound).
//
//   shell_bench [benchmark options]     the runs BM_Frame/ours, BM_Frame/compose_only,
//                                       BM_Frame/memcpy, BM_IdleTurn, BM_Loop/idle,
//                                       BM_Loop/animating (a frame every turn), BM_Loop/busy
//                                       (10 s each; cpu_percent is the process's CPU time over
//                                       wall time)
//
// SDL_VIDEODRIVER picks the window (dummy unless set): under a real X server (for instance
// Xvfb) run it with SDL_VIDEODRIVER=x11 and DISPLAY set, for the frame as a user's window
// presents it.
//   shell_bench --idle SECONDS          only the real main loop, for /usr/bin/time
//   shell_bench --busy SECONDS          only the loop that never sleeps, for /usr/bin/time
//   shell_bench --png OUT.png           writes the test screen's frame, to look at
//
// The program works in folders of its own (registry, temp, runtime), never the user's.

#include "bench/FramePeers.h"
#include "platform/MessageLoop.h"
#include "render/Font.h"
#include "render/Png.h"
#include "shell/Application.h"
#include "shell/GameBase.h"
#include "skin/Node.h"
#include "skin/Properties.h"
#include "skin/TextWidget.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int W = 480;
constexpr int H = 640;

// The test screen: a background, a header band, a panel and twelve lines of text, the kind of
// thing a weather page shows.
class TestScreen : public Node {
public:
    TestScreen()
    {
        Font font = make_font(FontDescriptor(u"DejaVu Sans", 10, 2));
        for (int i = 0; i < 12; ++i) {
            auto text = std::make_unique<TextWidget>();
            text->set_font(font);
            text->set_color(Color { 255, 255, 255, 255 });
            text->set_text(u"Monday  12° / 4°  partly cloudy " + widen(std::to_string(i).c_str()));
            text->set_borders(Point { 16, 120 + 40 * i }, Point { 16, H - 120 - 40 * i - 36 });
            add_child(std::move(text), i, m_properties, nullptr, u"text");
        }
    }
    // An animating screen changes on every tick, so every turn of the loop draws a frame.
    bool animating = false;
    void tick(double seconds) override
    {
        Node::tick(seconds);
        if (animating)
            invalidate();
    }
    void draw(RenderSurface& surface, Point offset) override
    {
        surface.fill_color(offset, size(), Color { 20, 40, 90, 255 });
        surface.fill_color(offset, Size { size().width, 100 }, Color { 40, 80, 160, 255 });
        surface.fill_color(offset + Point { 8, 110 }, Size { size().width - 16, 500 }, Color { 30, 60, 120, 255 });
        Node::draw(surface, offset);
    }

private:
    Properties m_properties;
};

// Private folders for the run, removed at the end.
class BenchFolders {
public:
    BenchFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "shell-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_root = pattern;
        setenv("ORLEK_REGISTRY", m_root.c_str(), 1);
        setenv("TMPDIR", m_root.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    }
    ~BenchFolders()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

private:
    std::string m_root;
};

struct Shell {
    Shell()
    {
        application.use_window(false);
        application.set_input_exclusive(false);
        application.use_display(0);
        application.push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    }
    ~Shell() { application.pop_screen(&screen, ScreenChange::Instant); }

    tavlo::Application application { u"Weather" };
    TestScreen screen;
};

// The real main loop until `seconds` have passed.
void run_idle(Shell& shell, double seconds)
{
    run_main_loop_for(shell.application, seconds);
}

// The same turns without the sleep after an idle frame.
void run_busy(Shell& shell, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    GameBase& window = shell.application.window();
    while (std::chrono::steady_clock::now() < end) {
        platform::Message message;
        if (platform::peek_message(message)) {
            if (message.number == platform::WM_QUIT)
                break;
            platform::dispatch_message(message);
        } else {
            window.frame();
        }
    }
}

void BM_Frame_ours(benchmark::State& state)
{
    Shell shell;
    GameBase& window = shell.application.window();
    window.frame();
    for (auto _ : state) {
        // Everything changed: the whole screen is composed again and presented.
        shell.screen.invalidate();
        window.frame();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_Frame_ours)->Name("BM_Frame/ours")->Unit(benchmark::kMillisecond);

void BM_Frame_compose(benchmark::State& state)
{
    Shell shell;
    auto frame = PixelBuffer::create(W, H);
    RenderSurface surface = RenderSurface::wrap(*frame);
    for (auto _ : state) {
        shell.screen.invalidate();
        shell.application.tick(0.01);
        shell.application.render(surface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_Frame_compose)->Name("BM_Frame/compose_only")->Unit(benchmark::kMillisecond);

void BM_Frame_memcpy(benchmark::State& state)
{
    copy_frame_bytes(state, W, H);
}
BENCHMARK(BM_Frame_memcpy)->Name("BM_Frame/memcpy")->Unit(benchmark::kMillisecond);

// One idle turn of the loop without its sleep: look for messages, one time step, no drawing.
void BM_IdleTurn(benchmark::State& state)
{
    Shell shell;
    GameBase& window = shell.application.window();
    window.frame();
    window.frame();
    for (auto _ : state) {
        platform::Message message;
        if (platform::peek_message(message))
            platform::dispatch_message(message);
        window.frame();
    }
}
BENCHMARK(BM_IdleTurn)->Name("BM_IdleTurn")->Unit(benchmark::kMicrosecond);

template<bool Idle>
void BM_Loop(benchmark::State& state)
{
    Shell shell;
    shell.application.window().frame();
    for (auto _ : state) {
        double cpu = process_cpu_seconds();
        auto start = std::chrono::steady_clock::now();
        if (Idle)
            run_idle(shell, 10.0);
        else
            run_busy(shell, 10.0);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent"] = 100.0 * (process_cpu_seconds() - cpu) / wall;
    }
}
BENCHMARK(BM_Loop<true>)->Name("BM_Loop/idle")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The real loop with a screen that changes every tick: a frame every turn, then the loop's sleep.
void BM_Loop_animating(benchmark::State& state)
{
    Shell shell;
    shell.screen.animating = true;
    shell.application.window().frame();
    for (auto _ : state) {
        double cpu = process_cpu_seconds();
        auto start = std::chrono::steady_clock::now();
        run_idle(shell, 10.0);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent"] = 100.0 * (process_cpu_seconds() - cpu) / wall;
    }
}
BENCHMARK(BM_Loop_animating)->Name("BM_Loop/animating")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Loop<false>)->Name("BM_Loop/busy")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}

int main(int argc, char** argv)
{
    BenchFolders folders;
    if (argc == 3 && (std::strcmp(argv[1], "--idle") == 0 || std::strcmp(argv[1], "--busy") == 0)) {
        double seconds = std::atof(argv[2]);
        Shell shell;
        if (argv[1][2] == 'i')
            run_idle(shell, seconds);
        else
            run_busy(shell, seconds);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--png") == 0) {
        Shell shell;
        shell.application.window().frame();
        return write_png(argv[2], shell.application.window().display()->back_buffer()) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
