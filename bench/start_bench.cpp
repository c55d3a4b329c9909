// The start of a window program to its first frame shown and its end, as a whole process:
// skinwindow --frames 1 with the shipped skin's FormMenu at 480 x 640 and 192 dpi, beside the
// floor of any such start, a bare SDL program that opens a 480 x 640 window, fills its surface
// once, shows it and ends (bare_sdl_window). The two run in turn, A B A B, so that a machine
// whose speed drifts slows both alike; each figure is the median of the runs.
//
//   BM_Start/skinwindow_frames_1_vs_bare_sdl_window
//       real_time               skinwindow's median wall time from its start to its end
//       bare_sdl_window_ms      the peer's median wall time
//       ratio                   the median of the pairs' ratios (skinwindow / peer)
//       skinwindow_MiB, bare_sdl_window_MiB   the medians of each one's peak resident memory
//
// Under a real X server set DISPLAY (for instance Xvfb); otherwise both run on SDL's dummy
// driver. While it runs this program holds a connection to the display of its own: an X server
// whose last client leaves resets itself, which a desktop's never does, and every start would
// then wait for that. WEATHER_BENCH_START_RUNS sets the number of pairs (20). Run it as the
// plain user a desktop has: for root Xlib keeps no cache of the keyboard's composition table,
// and every start, skinwindow's and the peer's, reads the whole table again.
//
// Everything runs in folders of its own (registry, temp, runtime, queue).

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Run {
    double wall_ms { 0 };
    double peak_mib { 0 };
    int status { -1 };
};

// One whole run of the program, its output thrown away.
Run run_once(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        rusage usage {};
        int status = 0;
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_Start(benchmark::State& state, std::vector<std::string> ours, std::vector<std::string> peer)
{
    const char* asked = std::getenv("WEATHER_BENCH_START_RUNS");
    const int pairs = std::max(asked ? std::atoi(asked) : 20, 1);
    for (auto _ : state) {
        // One of each first, not counted: the files come into the page cache.
        run_once(ours);
        run_once(peer);
        std::vector<double> our_ms, peer_ms, ratios, our_mib, peer_mib;
        for (int i = 0; i < pairs; ++i) {
            Run a = run_once(ours);
            Run b = run_once(peer);
            if (a.status != 0 || b.status != 0) {
                state.SkipWithError("a run failed (is the display there?)");
                return;
            }
            our_ms.push_back(a.wall_ms);
            peer_ms.push_back(b.wall_ms);
            ratios.push_back(a.wall_ms / b.wall_ms);
            our_mib.push_back(a.peak_mib);
            peer_mib.push_back(b.peak_mib);
        }
        state.SetIterationTime(median(our_ms) / 1000.0);
        state.counters["bare_sdl_window_ms"] = median(peer_ms);
        state.counters["ratio"] = median(ratios);
        state.counters["skinwindow_MiB"] = median(our_mib);
        state.counters["bare_sdl_window_MiB"] = median(peer_mib);
    }
}

// Folders of the benchmark's own for everything the programs keep or look up.
class BenchFolders {
public:
    BenchFolders()
    {
        std::string pattern = (fs::temp_directory_path() / "start-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_root = pattern;
        for (const char* folder : { "/registry", "/tmp", "/run" })
            fs::create_directories(m_root + folder);
        setenv("ORLEK_REGISTRY", (m_root + "/registry").c_str(), 1);
        setenv("TMPDIR", (m_root + "/tmp").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
        setenv("ORLEK_QUEUE_NAME", ("/start-bench-" + std::to_string(getpid())).c_str(), 1);
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            setenv("SDL_VIDEODRIVER", "dummy", 0);
    }
    ~BenchFolders()
    {
        if (!m_root.empty())
            fs::remove_all(m_root);
    }

private:
    std::string m_root;
};

}

int main(int argc, char** argv)
{
    BenchFolders folders;
    // Holds the display's server up between the runs (see above); the dummy driver needs none.
    const bool holds_display = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    benchmark::Initialize(&argc, argv);
    const std::string skin = std::string(WEATHER_APP_DIR) + "/skins/bin/default.skin";
    benchmark::RegisterBenchmark("BM_Start/skinwindow_frames_1_vs_bare_sdl_window", BM_Start,
        std::vector<std::string> { SKINWINDOW, "--frames", "1", skin, "FormMenu", "480x640", "192" },
        std::vector<std::string> { BARE_SDL_WINDOW })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (holds_display)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
}
