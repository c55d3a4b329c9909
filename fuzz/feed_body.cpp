// Arbitrary bytes as a downloaded feed body: decoded, parsed and converted into a record, as
// the fetcher does with every body it receives.

#include "fetcher/FeedConversion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

// A registry and temp folder of the fuzzer's own: the conversion logs, and the log reads its
// switch from the registry; nothing of the user's is read or written.
static bool use_own_folders()
{
    std::string root = (std::filesystem::temp_directory_path() / "feed-fuzz-XXXXXX").string();
    if (!mkdtemp(root.data()))
        std::abort();
    std::filesystem::create_directories(root + "/registry");
    setenv("ORLEK_REGISTRY", (root + "/registry").c_str(), 1);
    setenv("TMPDIR", root.c_str(), 1);
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = use_own_folders();
    (void)ready;
    if (size > 1024 * 1024)
        return 0;
    City city;
    city.city_code = *CityCode::from_text(u"FUZZ0001");
    load_from_yahoo(city, ByteBuffer(data, static_cast<uint32_t>(size)));
    // Every field the conversion filled must make a file that can be written; format the
    // values the way the store does, without touching the disk.
    (void)format_temperature(city.temp, true);
    (void)format_temperature(city.temp, false);
    for (const ForecastDay& day : city.days)
        (void)day.date.to_text();
    return 0;
}
