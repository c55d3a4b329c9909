// What WeatherSettings reads at start and writes at exit: the registry flags, the companion
// check, settings.xml with each city's forecast file, the "Top" values, the purge of old
// downloads, and a settings.xml that cannot be read.

#include "tests/weather/SettingsTesting.h"
#include "weather/WeatherSettings.h"

#include "runtime/Xml.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SettingsStorage : public SettingsTest {
protected:
    // Tries both value types, since Top is text and TopCode a number. A name counts as absent only
    // if neither read succeeds.
    static bool registry_has(const char16_t* name)
    {
        String text;
        uint32_t number = 0;
        return reg_get_string(APPLICATION_KEY, name, text) || reg_get_dword(APPLICATION_KEY, name, number);
    }

    static uint32_t registry_dword(const char16_t* name)
    {
        // Preset to a value that no test expects, so a missing entry cannot pass for a saved 0.
        uint32_t value = 0xDEADBEEF;
        reg_get_dword(APPLICATION_KEY, name, value);
        return value;
    }

    // Lists codes in storage order. An entry without a code appears under its name, which makes
    // the promotion entry show up as "empty".
    static std::vector<std::string> codes(const WeatherSettings& settings)
    {
        std::vector<std::string> list;
        for (const City& city : settings.cities())
            list.push_back(to_utf8(city.city_code.empty() ? city.city : city.city_code.text()));
        return list;
    }
};

using Codes = std::vector<std::string>;

TEST_F(SettingsStorage, FirstStartWithNothingSaved)
{
    {
        WeatherSettings settings;
        EXPECT_EQ(codes(settings), (Codes { "empty" }));
        EXPECT_TRUE(settings.degree());
        EXPECT_FALSE(settings.icon());
        settings.save();
    }
    // The line is logged even when no companion is found, with nothing after the colon.
    EXPECT_NE(log_text().find("Check for tessaly: \n"), std::string::npos);

    XmlDocument document = load_text(from_utf8(settings_text()));
    XmlNode locations = find_child(document, u"Locations");
    // An empty list is still saved as a Locations element without children. The promotion entry is
    // not counted among them.
    ASSERT_FALSE(locations.is_empty()) << settings_text();
    EXPECT_EQ(child_count(locations), 0);
    EXPECT_EQ(registry_string(u"Top"), "");
    // TopCode and TopTemp are written only for a first real city, and here the list has none.
    EXPECT_FALSE(registry_has(u"TopCode"));
    EXPECT_FALSE(registry_has(u"TopTemp"));
    // Save writes the defaults out: degree on, icon off.
    EXPECT_EQ(registry_dword(u"Degree"), 1u);
    EXPECT_EQ(registry_dword(u"Icon"), 0u);
}

TEST_F(SettingsStorage, FlagsComeFromTheRegistry)
{
    struct Case {
        // No value means that the entry is not in the registry at all, which is different from a
        // stored 0: degree then defaults to true.
        std::optional<uint32_t> degree, icon;
        bool expected_degree, expected_icon;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt, true, false },
        { 0u, 1u, false, true },
        { 7u, 2u, true, true }, // any value but 0 is set
        { 1u, 0u, true, false },
    };
    for (const Case& c : cases) {
        // Each case works in folders of its own, so the values set for one do not serve as the
        // start of the next.
        TestFolders own;
        enable_log();
        if (c.degree)
            reg_set_dword(APPLICATION_KEY, u"Degree", *c.degree);
        if (c.icon)
            reg_set_dword(APPLICATION_KEY, u"Icon", *c.icon);
        WeatherSettings settings;
        EXPECT_EQ(settings.degree(), c.expected_degree);
        EXPECT_EQ(settings.icon(), c.expected_icon);
    }
}

TEST_F(SettingsStorage, TheCompanionCountsOnlyWithAnInstallFolder)
{
    const char16_t* key = WeatherSettings::COMPANION_KEY;
    // The entry exists but is empty, which counts as not installed; the promotion entry therefore
    // stays.
    reg_set_string(key, u"InstallDir", u"");
    {
        WeatherSettings settings;
        EXPECT_FALSE(settings.companion_installed());
        EXPECT_EQ(codes(settings), (Codes { "empty" }));
    }
    // The check is made at construction, so it takes a new WeatherSettings to notice the change.
    // The test creates no such folder, only the registry text.
    reg_set_string(key, u"InstallDir", u"/opt/tessaly");
    {
        WeatherSettings settings;
        EXPECT_TRUE(settings.companion_installed());
        EXPECT_TRUE(settings.empty());
    }
    EXPECT_NE(log_text().find("Check for tessaly: /opt/tessaly\n"), std::string::npos);
}

TEST_F(SettingsStorage, TheListRoundTripsThroughSettingsXml)
{
    {
        WeatherSettings settings;
        ASSERT_TRUE(settings.add_city(u"CH250001", u"Z\u00FCrich, Z\u00FCrich, Switzerland"));
        ASSERT_TRUE(settings.add_city(u"US170002", u"Springfield, Illinois, United States"));
        // Quotes, the ampersand and angle brackets must be escaped on writing and restored on
        // reading, or the file would not parse or the name would change.
        ASSERT_TRUE(settings.add_city(u"GB000003", u"Barrow-in-Furness & \"Friends\" <Ltd>"));
        // Storage goes from CH, empty, US, GB to GB, empty, US, CH, so the saved order differs
        // from the order of adding.
        settings.swap_cities(0, 2);
        settings.set_degree(false);
        settings.set_icon(true);
        settings.save();
    }
    // The promotion entry is never written; the rest in storage order.
    std::string text = settings_text();
    EXPECT_EQ(text.find("empty"), std::string::npos) << text;
    // rfind limited to position 0 asks whether the text starts with "<Locations".
    EXPECT_EQ(text.rfind("<Locations", 0), 0u) << "no declaration, no other node before it: " << text;
    XmlDocument document = load_text(from_utf8(text));
    XmlNode locations = find_child(document, u"Locations");
    ASSERT_EQ(child_count(locations), 3) << text;
    EXPECT_EQ(node_name(child_at(locations, 0)), u"Item");
    String code;
    EXPECT_TRUE(get_attribute(child_at(locations, 0), u"city_code", code));
    EXPECT_EQ(code, u"GB000003");

    WeatherSettings again;
    // The promotion entry was not in the file, yet it is back at index 1 after loading, and the
    // two later cities follow it.
    EXPECT_EQ(codes(again), (Codes { "GB000003", "empty", "US170002", "CH250001" }));
    EXPECT_EQ(again.city(0).city, u"Barrow-in-Furness & \"Friends\" <Ltd>");
    EXPECT_EQ(again.city(3).city, u"Z\u00FCrich, Z\u00FCrich, Switzerland");
    // The two flags come back through the registry, not through settings.xml.
    EXPECT_FALSE(again.degree());
    EXPECT_TRUE(again.icon());
}

TEST_F(SettingsStorage, LoadingReadsEveryElementAndEachCitysForecast)
{
    // The third argument is the age of the request in minutes, checked below against request_date.
    write_forecast("NO460002", 4, 20, 20 * MINUTE);
    // The element name is not looked at; a missing attribute leaves the name empty until the
    // forecast file (whose own name is empty) or nothing fills it.
    write_settings("<?xml version=\"1.0\"?>\n<!-- saved by hand -->\n<Locations>\n"
                   "  <Item city=\"Oslo\" city_code=\"NO120001\"/>\n"
                   "  <City city=\"Bergen\" city_code=\"NO460002\"/>\n"
                   "  <Item city_code=\"NO550003\"/>\n"
                   "</Locations>\n");
    WeatherSettings settings;
    ASSERT_EQ(codes(settings), (Codes { "NO120001", "empty", "NO460002", "NO550003" }));
    // A city without a forecast file keeps the marker for no temperature and a default date, so it
    // cannot be taken for one measured at 0 degrees.
    EXPECT_EQ(settings.city(0).temp, NO_TEMPERATURE);
    EXPECT_EQ(settings.city(0).request_date, DateTime());
    const City& bergen = settings.city(2);
    EXPECT_EQ(bergen.city, u"Bergen");
    EXPECT_EQ(bergen.temp, 4);
    EXPECT_EQ(bergen.code, 26);
    EXPECT_EQ(minutes_between(DateTime::now(), bergen.request_date), 20);
    EXPECT_EQ(bergen.days.size(), 1u);
    EXPECT_TRUE(settings.city(3).city.empty());
}

// Ten cities (a list made with the companion) load whole, also once it is gone; what lies
// beyond ten is left out.
TEST_F(SettingsStorage, ALongerListIsCutAtTenCities)
{
    std::string text = "<Locations>";
    // The extra "0" below ten keeps each code at eight characters, XX000000 to XX000011. Codes of
    // another length would be refused and the cut at ten would not be reached.
    for (int i = 0; i < 12; ++i)
        text += "<Item city=\"City " + std::to_string(i) + "\" city_code=\"XX0000" + (i < 10 ? "0" : "") + std::to_string(i) + "\"/>";
    write_settings(text + "</Locations>");
    WeatherSettings settings;
    // Ten real cities and the promotion entry. The tenth city has list index 9 and, behind that
    // entry, storage index 10.
    EXPECT_EQ(settings.size(), 11u);
    EXPECT_EQ(settings.real_city_count(), 10u);
    EXPECT_EQ(settings.city(10).city_code.text(), u"XX000009");
}

TEST_F(SettingsStorage, TopSummarisesTheFirstCity)
{
    struct Case {
        int32_t temp;
        bool degree;
        const char* top_temp;
    };
    // The same conversion and signs as on screen, plus a city without a temperature, for which
    // TopTemp is empty rather than 0.
    const Case cases[] = {
        { 20, false, "+68\u00B0" },
        { -1, false, "+30\u00B0" },
        { -20, false, "-4\u00B0" },
        { 0, true, "0\u00B0" },
        { -18, false, "0\u00B0" },
        { 21, true, "+21\u00B0" },
        { NO_TEMPERATURE, true, "" },
    };
    write_settings("<Locations><Item city=\"Oslo\" city_code=\"NO120001\"/></Locations>");
    WeatherSettings settings;
    for (const Case& c : cases) {
        settings.city(0).temp = c.temp;
        settings.city(0).code = 32;
        settings.set_degree(c.degree);
        // Writes the Top values directly from the first city, without saving the list.
        settings.publish_top();
        EXPECT_EQ(registry_string(u"Top"), "NO120001");
        EXPECT_EQ(registry_dword(u"TopCode"), 32u);
        EXPECT_EQ(registry_string(u"TopTemp"), c.top_temp) << c.temp;
    }
    settings.city(0).code = NO_CONDITION;
    settings.publish_top();
    // The marker for no condition is stored as a number with all 32 bits set; the value is not
    // removed.
    EXPECT_EQ(registry_dword(u"TopCode"), 0xFFFFFFFFu);

    // Once the list is empty "Top" is cleared and the other two keep what they had.
    settings.remove_city(0);
    settings.publish_top();
    EXPECT_EQ(registry_string(u"Top"), "");
    EXPECT_EQ(registry_string(u"TopTemp"), "");
    EXPECT_EQ(registry_dword(u"TopCode"), 0xFFFFFFFFu);
}

TEST_F(SettingsStorage, AnEntryNamedEmptyIsNeverSaved)
{
    // With the companion no promotion entry exists, so it is the name alone that keeps the second
    // city out of the file, even though it has a valid code.
    install_companion();
    {
        WeatherSettings settings;
        ASSERT_TRUE(settings.add_city(u"NO120001", u"Oslo"));
        ASSERT_TRUE(settings.add_city(u"XX000001", u"empty"));
        settings.save();
    }
    WeatherSettings again;
    EXPECT_EQ(codes(again), (Codes { "NO120001" }));
}

TEST_F(SettingsStorage, SaveDeletesDownloadsOlderThanThreeWholeHours)
{
    // The age is counted in whole hours and more than three is too old: 239 minutes count as 3 and
    // stay, 240 count as 4 and go.
    write_forecast("NO120001", 1, 239, 3 * HOUR + 59 * MINUTE);
    write_forecast("NO460002", 1, 240, 4 * HOUR);
    write_forecast("NO550003", 1, 0, 0);
    // Written "in the future": before the clock was set back, so it is old.
    write_forecast("NO050004", 1, -47 * 60, -47 * HOUR);
    // Ten hours old and in the same folder, but not a forecast file, so the purge has to leave it
    // alone.
    std::string other = folders.app() + "/downloads/notes.txt";
    TestFolders::write_file(other, "kept");
    set_age(other, 10 * HOUR);
    {
        // None of the forecasts belongs to a listed city, so the purge goes by age and not by the
        // list.
        WeatherSettings settings;
        settings.save();
    }
    EXPECT_TRUE(fs::exists(forecast_path("NO120001")));
    EXPECT_FALSE(fs::exists(forecast_path("NO460002")));
    EXPECT_TRUE(fs::exists(forecast_path("NO550003")));
    EXPECT_FALSE(fs::exists(forecast_path("NO050004")));
    EXPECT_TRUE(fs::exists(other));
    std::string log = log_text();
    // The path, "modified ", the count and "ago", as they stand.
    EXPECT_NE(log.find(forecast_path("NO120001") + "modified 3ago\n"), std::string::npos) << log;
    EXPECT_NE(log.find(forecast_path("NO460002") + "modified 4ago\n"), std::string::npos) << log;
}

TEST_F(SettingsStorage, FileAgesAreRealElapsedTimeAcrossASummerTimeChange)
{
    // Under a zone with summer time, a file written in the other season: its age in hours is the
    // real time since, not the difference of the two local clock readings (an hour off).
    const char* old_zone = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    std::string saved = old_zone ? old_zone : "";
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library take up the new TZ before any local time is worked out.
    tzset();
    // Gives the offset from UTC in seconds at that moment, which differs between winter and summer
    // time.
    auto offset_at = [](time_t when) {
        tm local {};
        localtime_r(&when, &local);
        return local.tm_gmtoff;
    };
    time_t now = time(nullptr);
    int64_t age = 0;
    // Tries several ages until one falls in the other season, as which one does depends on the day
    // of the run. The extra half hour keeps the count steady while the test runs: 182 days and 30
    // minutes log as 4368, and an hour's error would show as 4367 or 4369.
    for (int64_t days : { 182, 120, 240, 60, 300 }) {
        int64_t candidate = days * 24 * HOUR + 30 * MINUTE;
        if (offset_at(now - candidate) != offset_at(now)) {
            age = candidate;
            break;
        }
    }
    ASSERT_NE(age, 0) << "no summer time change found in the last year";
    write_forecast("NO120001", 1, 0, age);
    {
        WeatherSettings settings;
        settings.save();
    }
    std::string log = log_text();
    EXPECT_NE(log.find(forecast_path("NO120001") + "modified " + std::to_string(age / HOUR) + "ago\n"), std::string::npos)
        << log;
    // An unset TZ is not the same as an empty one, so it is unset again rather than set to "". The
    // tzset below then applies the restored zone to later tests.
    if (old_zone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The content is a std::string rather than a C string, since it may contain null bytes.
struct DamagedCase {
    const char* name;
    std::string bytes;

    // Names the case in test listings (ctest's test names among them), which would otherwise
    // show the object's raw bytes, pointers included.
    friend void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }
};

// SettingsStorage is already a fixture, so the parameter is added through WithParamInterface
// instead of a second test base.
class DamagedSettings : public SettingsStorage, public ::testing::WithParamInterface<DamagedCase> {
};

// Two starts on the same file: the first changes only a flag and must leave the file byte for
// byte, the second changes the list and may replace it.
TEST_P(DamagedSettings, StartEmptyAndKeepTheFileUntilTheUserChangesTheList)
{
    const std::string damaged = GetParam().bytes;
    write_settings(damaged);
    {
        WeatherSettings settings;
        EXPECT_EQ(codes(settings), (Codes { "empty" }));
        settings.set_degree(false); // not part of settings.xml
        settings.save();
    }
    EXPECT_EQ(settings_text(), damaged);
    EXPECT_FALSE(fs::exists(app_file("settings.xml.damaged")));
    EXPECT_EQ(registry_dword(u"Degree"), 0u); // the registry values are saved all the same

    {
        WeatherSettings settings;
        // Adding a city is a change to the list, so this save writes settings.xml anew and first
        // puts the unreadable content aside as settings.xml.damaged.
        ASSERT_TRUE(settings.add_city(u"NO120001", u"Oslo"));
        settings.save();
    }
    EXPECT_EQ(TestFolders::read_file(app_file("settings.xml.damaged")), damaged);
    WeatherSettings again;
    EXPECT_EQ(codes(again), (Codes { "NO120001", "empty" }));
}

// NotXml passes its length of 11 because the text would otherwise end at the leading null byte.
// NoLocations is well-formed but has another root, and UnknownEncoding fails although its list
// would be empty. The last argument turns each name into the test's suffix, so names must be
// unique.
INSTANTIATE_TEST_SUITE_P(Files, DamagedSettings,
    ::testing::Values(DamagedCase { "Empty", "" },
        DamagedCase { "Truncated", "<Locations><Item city=\"Oslo\" city_code=\"NO12" },
        DamagedCase { "NotXml", std::string("\x00\xFF garbage\n", 11) },
        DamagedCase { "NoLocations", "<Cities><Item city=\"Oslo\" city_code=\"NO120001\"/></Cities>" },
        DamagedCase { "UnknownEncoding", "<?xml version=\"1.0\" encoding=\"x-nothing\"?><Locations/>" }),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsStorage, CodesThatCannotNameAFileAreLeftOutAndTheFileKept)
{
    // A forecast file outside downloads/ that a lying code would reach.
    TestFolders::write_file(folders.root() + "/_x.xml", "<Main><Current temp=\"99\"/></Main>");
    const std::string text = "<Locations>"
                             "<Item city=\"Oslo\" city_code=\"NO120001\"/>"
                             "<Item city=\"Up\" city_code=\"/../../x\"/>"
                             "<Item city=\"Short\" city_code=\"NO12\"/>"
                             "<Item city=\"Spaced\" city_code=\"NO 12000\"/>"
                             "<Item city=\"Nameless\"/>"
                             "<Item city=\"empty\" city_code=\"XX000001\"/>"
                             "<Item city=\"Bergen\" city_code=\"NO460002\"/>"
                             "</Locations>";
    write_settings(text);
    {
        WeatherSettings settings;
        // Only two of the seven items are taken. The promotion entry goes behind the first
        // accepted one, and the item named "empty" is refused despite its valid code.
        EXPECT_EQ(codes(settings), (Codes { "NO120001", "empty", "NO460002" }));
        for (const City& city : settings.cities())
            EXPECT_NE(city.temp, 99);
        settings.save();
    }
    // Unchanged by the user, the file keeps what could not be taken.
    EXPECT_EQ(settings_text(), text);
    EXPECT_NE(log_text().find("settings.xml item refused, city = Up city_code = /../../x\n"), std::string::npos);
}

}
