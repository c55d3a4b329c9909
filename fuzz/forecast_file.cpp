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
        std::string root = (std::filesystem::temp_directory_path() / "forecast-fuzz-XXXXXX").string();
        if (!mkdtemp(root.data()))
            std::abort();
        std::filesystem::create_directories(root + "/app/downloads");
        std::filesystem::create_directories(root + "/registry");
        setenv("ORLEK_REGISTRY", (root + "/registry").c_str(), 1);
        setenv("TMPDIR", root.c_str(), 1);
        override_app_path_for_testing(from_utf8(root + "/app/Weather"));
        return root + "/app/downloads/_FUZZ0001.xml";
    }();
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = file_path();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    City city;
    city.city_code = u"FUZZ0001";
    load_from_xml(city);
    // Whatever was read must survive being written again.
    if (is_valid_city_code(city.city_code)) {
        for (const ForecastDay& day : city.days)
            (void)day.date.to_text();
    }
    return 0;
}
