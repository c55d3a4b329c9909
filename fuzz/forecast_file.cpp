// Arbitrary bytes as a forecast file in the downloads folder, read back into a record the way
// the interface reads every file it finds there.

#include "fetcher/Forecast.h"
#include "runtime/Paths.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

static const std::string& file_path()
{
    // A program folder and registry of the fuzzer's own, so that nothing of the user's is read
    // or written.
    static const std::string path = [] {
        // Memory-backed when the machine has it: every save syncs the file it writes.
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string root = (base / "forecast-fuzz-XXXXXX").string();
        if (!mkdtemp(root.data()))
            std::abort();
        std::filesystem::create_directories(root + "/app/downloads");
        std::filesystem::create_directories(root + "/registry");
        setenv("ORLEK_REGISTRY", (root + "/registry").c_str(), 1);
        setenv("TMPDIR", root.c_str(), 1);
        override_app_path_for_testing(from_utf8(root + "/app/Weather"));
        static std::string folder = root;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return root + "/app/downloads/_FUZZ0001.xml";
    }();
    return path;
}

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

City read_file()
{
    City city;
    city.city_code = *CityCode::from_text(u"FUZZ0001");
    load_from_xml(city);
    return city;
}

// Everything the file carries, with the dates in their written form.
bool same_record(const City& a, const City& b, bool with_dates)
{
    if (a.rdate != b.rdate || a.temp != b.temp || a.code != b.code || a.days.size() != b.days.size())
        return false;
    if (with_dates && a.request_date.to_text() != b.request_date.to_text())
        return false;
    for (size_t i = 0; i < a.days.size(); ++i) {
        const ForecastDay& x = a.days[i];
        const ForecastDay& y = b.days[i];
        if (x.high != y.high || x.low != y.low || x.code != y.code || (with_dates && x.date.to_text() != y.date.to_text()))
            return false;
    }
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = file_path();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // Whatever was read survives being written again: the record the interface got from the
    // file is the record it gets from the file written from it. A date outside the calendar
    // has no written form of its own, so the dates are compared from the second writing on,
    // once they are in the form every writing keeps.
    City first = read_file();
    require(save_forecast(first));
    City second = read_file();
    require(same_record(first, second, false));
    require(save_forecast(second));
    City third = read_file();
    require(same_record(second, third, true));
    return 0;
}
