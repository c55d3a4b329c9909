// The log measured against its limit, side by side in one run:
//
// - LogLineWhileOff: one log line of three insertions while "Log" is 0, the state both programs
//   run in nearly always. get_log() looks at the registry file, finds it unchanged and writes
//   to the null stream. The line is written as the programs write theirs: narrow literals, a
//   number and the line feed.
// - StatLimit: one stat of the registry file, the least a line can cost when every line must
//   notice a change made by another process.
// - LogLineWhileOn: the same line written to the log file.
//
// A line while off should cost at most three times the stat (compare the medians).

#include "runtime/Log.h"
#include "runtime/Registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A registry and temp folder of the benchmark's own, with "Log" set and its file's time stamp
// moved into the past so that the store trusts its cache as it does in a long run.
class BenchFolders {
public:
    explicit BenchFolders(uint32_t log)
    {
        std::string pattern = "/tmp/weather-bench-XXXXXX";
        m_root = mkdtemp(pattern.data());
        setenv("ORLEK_REGISTRY", m_root.c_str(), 1);
        setenv("TMPDIR", m_root.c_str(), 1);
        reg_set_dword(MAKER_KEY, u"Log", log);
        timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 60;
        times[1] = times[0];
        utimensat(AT_FDCWD, registry_file().c_str(), times, 0);
    }
    ~BenchFolders() { fs::remove_all(m_root); }
    std::string registry_file() const { return m_root + "/HKEY_CURRENT_USER.reg"; }

private:
    std::string m_root;
};

void LogLineWhileOff(benchmark::State& state)
{
    BenchFolders folders(0);
    for (auto _ : state)
        get_log() << "WLoader::get_weather " << 12345 << "\n";
}
BENCHMARK(LogLineWhileOff);

void StatLimit(benchmark::State& state)
{
    BenchFolders folders(0);
    std::string path = folders.registry_file();
    for (auto _ : state) {
        struct stat info {};
        benchmark::DoNotOptimize(stat(path.c_str(), &info));
    }
}
BENCHMARK(StatLimit);

void LogLineWhileOn(benchmark::State& state)
{
    BenchFolders folders(1);
    for (auto _ : state)
        get_log() << "WLoader::get_weather " << 12345 << "\n";
}
BENCHMARK(LogLineWhileOn);

}

BENCHMARK_MAIN();
