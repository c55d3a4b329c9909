// A program folder that nobody may write into (a system package's): the city list and the
// forecast files move to the user's data folder, and the fetcher's writer and the settings'
// reader agree on it.

#include "tests/weather/SettingsTesting.h"
#include "weather/WeatherSettings.h"

#include <filesystem>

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
