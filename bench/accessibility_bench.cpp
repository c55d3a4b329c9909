// What the accessibility tree of the window costs, on the shipped skin at 480 x 640 and 192 dpi
// with ten cities of five forecast days each (headless on SDL's dummy driver):
//
//   BM_AccessibleTree/ten_cities  the main screen's tree read as the bridge gets it after a
//                                 drawn frame (every node asked, the page in words)
//   BM_AccessibleTree/compose     the peer: the same screen composed again, the frame the tree
//                                 is read after
//   BM_Start/accessibility_off    the built Weather's start to its main screen pushed ("WinMain
//                                 splash 4" in its log) with WEATHER_ACCESSIBILITY=off: the
//                                 program without the bridge
//   BM_Start/no_screen_reader     the same with a session bus of its own on which nobody asked
//                                 for the desktop's accessibility (a desktop without a screen
//                                 reader: the bridge's thread asks and then sleeps)
//   BM_StartIdle/...              the first 10 s of the same three, cpu_percent of one core;
//                                 /screen_reader has the accessibility switched on on its bus,
//                                 so atk-bridge runs and the tree is read
//
// Everything runs in folders of its own (program folder, registry, temp, runtime, queue, bus).

#include "bench/MainScreenFixture.h"
#include "render/RenderSurface.h"
#include "runtime/Registry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mqueue.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int CITY_COUNT = 10;

using bench_fixture::BenchFolders;
using bench_fixture::log_holds;
using bench_fixture::process_cpu_seconds;

// Ten cities whose forecasts are fresh, so nothing is fetched; the companion product counts as
// installed, so that ten real cities fit.
std::vector<bench_fixture::BenchCity> ten_cities()
{
    std::vector<bench_fixture::BenchCity> cities;
    for (int c = 0; c < CITY_COUNT; ++c)
        cities.push_back({ "BENCH" + std::to_string(100 + c), "City " + std::to_string(c) + ", Country", 3 + c, (26 + c) % 48, 30 + c });
    return cities;
}

BenchFolders* folders = nullptr;

struct MainScreen : bench_fixture::MainScreen {
    MainScreen()
        : bench_fixture::MainScreen(480, 640)
    {
    }
};

void BM_AccessibleTree_ten_cities(benchmark::State& state)
{
    MainScreen screen;
    size_t records = 0;
    for (auto _ : state) {
        AccessibleTree tree = screen.application->read_top_screen_tree();
        records = tree.records.size();
        benchmark::DoNotOptimize(tree);
    }
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_AccessibleTree_ten_cities)->Name("BM_AccessibleTree/ten_cities")->Unit(benchmark::kMicrosecond);

void BM_AccessibleTree_compose(benchmark::State& state)
{
    MainScreen screen;
    RenderSurface target(Size { 480, 640 });
    for (auto _ : state) {
        screen.main->root().invalidate();
        screen.application->render(target);
    }
}
BENCHMARK(BM_AccessibleTree_compose)->Name("BM_AccessibleTree/compose")->Unit(benchmark::kMicrosecond);

// A session bus of its own (dbus-daemon), ended with the object.
class SessionBus {
public:
    explicit SessionBus(bool screen_reader)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        const char* argv[] = { "/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr };
        posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        char buffer[512];
        ssize_t got = read(ends[0], buffer, sizeof(buffer) - 1);
        close(ends[0]);
        if (got <= 0)
            return;
        std::string address(buffer, static_cast<size_t>(got));
        address = address.substr(0, address.find('\n'));
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        if (screen_reader) {
            const char* enable[] = { "/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true", nullptr };
            pid_t sender = -1;
            posix_spawn(&sender, enable[0], nullptr, nullptr, const_cast<char**>(enable), environ);
            waitpid(sender, nullptr, 0);
        }
    }
    ~SessionBus()
    {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid { -1 };
};

enum class Variant { Off, NoScreenReader, ScreenReader };

pid_t spawn_weather()
{
    std::string program = folders->app() + "/Weather";
    char* argv[] = { program.data(), nullptr };
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        pid = -1;
    return pid;
}

void end(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

void BM_Start(benchmark::State& state, Variant variant)
{
    if (variant == Variant::Off)
        setenv("WEATHER_ACCESSIBILITY", "off", 1);
    std::unique_ptr<SessionBus> bus;
    if (variant != Variant::Off)
        bus = std::make_unique<SessionBus>(variant == Variant::ScreenReader);
    reg_set_dword(MAKER_KEY, u"Log", 1);
    for (auto _ : state) {
        fs::remove(folders->log_file());
        auto start = std::chrono::steady_clock::now();
        pid_t pid = spawn_weather();
        while (!log_holds(folders->log_file(), "WinMain splash 4"))
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        end(pid);
    }
    reg_set_dword(MAKER_KEY, u"Log", 0);
    unsetenv("WEATHER_ACCESSIBILITY");
}
BENCHMARK_CAPTURE(BM_Start, off, Variant::Off)->Name("BM_Start/accessibility_off")->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, no_screen_reader, Variant::NoScreenReader)->Name("BM_Start/no_screen_reader")->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartIdle(benchmark::State& state, Variant variant)
{
    if (variant == Variant::Off)
        setenv("WEATHER_ACCESSIBILITY", "off", 1);
    std::unique_ptr<SessionBus> bus;
    if (variant != Variant::Off)
        bus = std::make_unique<SessionBus>(variant == Variant::ScreenReader);
    for (auto _ : state) {
        pid_t pid = spawn_weather();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        state.counters["cpu_percent"] = 100.0 * process_cpu_seconds(pid) / 10.0;
        end(pid);
    }
    unsetenv("WEATHER_ACCESSIBILITY");
}
BENCHMARK_CAPTURE(BM_StartIdle, off, Variant::Off)->Name("BM_StartIdle/accessibility_off")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_StartIdle, no_screen_reader, Variant::NoScreenReader)->Name("BM_StartIdle/no_screen_reader")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_StartIdle, screen_reader, Variant::ScreenReader)->Name("BM_StartIdle/screen_reader")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}

int main(int argc, char** argv)
{
    BenchFolders own("accessibility-bench", ten_cities(), true);
    folders = &own;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
