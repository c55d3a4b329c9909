// A program folder that nobody may write into (a system package's): the city list and the
// forecast files move to the user's data folder, and the fetcher's writer and the settings'
// reader agree on it.

#include "tests/weather/SettingsTesting.h"
#include "weather/WeatherSettings.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class DataFolder : public SettingsTest { };

TEST_F(DataFolder, AReadOnlyProgramFolderKeepsSettingsAndForecastsInTheUserDataFolder)
{
    make_program_folder_read_only();
    write_settings("<Locations><Item city=\"Oslo\" city_code=\"NO120001\"/></Locations>");
    // save_forecast is what Nimbor writes with; the file must land where the settings look.
    write_forecast("NO120001", 17, 5, 0);
    EXPECT_TRUE(fs::exists(forecast_path("NO120001")));
    EXPECT_TRUE(fs::is_empty(folders.app() + "/downloads"));
    {
        WeatherSettings settings;
        ASSERT_EQ(settings.cities().size(), 2u); // Oslo and the promotion entry
        EXPECT_EQ(settings.city(0).city_code.text(), u"NO120001");
        EXPECT_EQ(settings.city(0).temp, 17);
        settings.save();
    }
    EXPECT_NE(settings_text().find("city_code=\"NO120001\""), std::string::npos) << settings_text();
    EXPECT_FALSE(fs::exists(app_file("settings.xml")));
    EXPECT_NE(log_text().find(" is not writable, the files go to " + data_folder + "\n"), std::string::npos) << log_text();
}

// A package may ship a city list in its read-only program folder: on the first start it
// becomes the user's own list in the data folder (for the user alone), and later starts keep
// the user's list, whatever the program folder holds.
TEST_F(DataFolder, AReadOnlyProgramFoldersCityListSeedsTheDataFolderOnce)
{
    TestFolders::write_file(app_file("settings.xml"), "<Locations><Item city=\"Oslo\" city_code=\"NO120001\"/></Locations>");
    make_program_folder_read_only();
    {
        WeatherSettings settings;
        ASSERT_EQ(settings.real_city_count(), 1u);
        EXPECT_EQ(settings.city(0).city_code.text(), u"NO120001");
        ASSERT_TRUE(settings.add_city(u"NO460002", u"Bergen"));
        EXPECT_TRUE(settings.save());
    }
    struct stat status {};
    ASSERT_EQ(stat(data_file("settings.xml").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(data_folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "the data folder is the user's alone";
    ASSERT_EQ(stat((data_folder + "/downloads").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // The next start (the data folder is decided anew) keeps the user's list.
    override_app_path_for_testing(from_utf8(folders.app() + "/Weather"));
    WeatherSettings again;
    EXPECT_EQ(again.real_city_count(), 2u);
    EXPECT_EQ(TestFolders::read_file(app_file("settings.xml")), "<Locations><Item city=\"Oslo\" city_code=\"NO120001\"/></Locations>");
}

TEST_F(DataFolder, AWritableProgramFolderKeepsEverything)
{
    write_settings("<Locations><Item city=\"Oslo\" city_code=\"NO120001\"/></Locations>");
    write_forecast("NO120001", 4, 5, 0);
    {
        WeatherSettings settings;
        EXPECT_EQ(settings.city(0).temp, 4);
        settings.save();
    }
    EXPECT_TRUE(fs::exists(folders.app() + "/downloads/_NO120001.xml"));
    EXPECT_TRUE(fs::exists(app_file("settings.xml")));
    EXPECT_FALSE(fs::exists(folders.data_home()));
}

}
