// Fuzzes the reading of settings.xml, the user's city list: the input is the file. Whatever it
// holds, the list that comes out keeps the promotion entry in its place and only real city
// codes, and saving then reading again gives the same list: a file that could not be taken
// whole is left as it was, one that could is written back with the same cities.

#include "runtime/Paths.h"
#include "weather/WeatherSettings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string g_root;
std::string g_settings_path;

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

using Names = std::vector<std::pair<String, String>>;

Names checked_list(const WeatherSettings& settings)
{
    const std::vector<City>& cities = settings.cities();
    require(!cities.empty());
    size_t promotion_at = cities.size() == 1 ? 0 : 1;
    Names names;
    for (size_t i = 0; i < cities.size(); ++i) {
        bool promotion = WeatherSettings::is_promotion_entry(cities[i]);
        require(promotion == (i == promotion_at));
        if (!promotion) {
            require(CityCode::is_valid(cities[i].city_code.text()));
            names.emplace_back(cities[i].city_code.text(), cities[i].city);
        }
    }
    require(settings.real_city_count() == names.size());
    return names;
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Memory-backed when the machine has it: saving syncs every file it writes.
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string root = (base / "fuzz-settings-XXXXXX").string();
    if (!mkdtemp(root.data()))
        std::abort();
    std::filesystem::create_directories(root + "/downloads");
    setenv("ORLEK_REGISTRY", root.c_str(), 1);
    setenv("TMPDIR", root.c_str(), 1);
    // The program file itself need not exist: only its folder is used.
    override_app_path_for_testing(from_utf8(root + "/Weather"));
    g_root = root;
    g_settings_path = root + "/settings.xml";
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_root, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(g_settings_path.c_str(), "wb");
    if (!out)
        std::abort();
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    Names first;
    {
        WeatherSettings settings;
        first = checked_list(settings);
        settings.save();
    }
    WeatherSettings again;
    require(checked_list(again) == first);
    return 0;
}
