// The flows of a user with Weather: the first start, a start with stale cities that Nimbor
// brings up to date through feedgate, moving between the pages, ending the program, a second
// start, and a program folder without its main skin or its languages.

#include "tests/e2e/WeatherSession.h"

#include <csignal>
#include <filesystem>

namespace {

using namespace std::chrono_literals;

TEST_F(WeatherSession, TheFirstStartShowsOnlyThePromotionPage)
{
    start_weather();
    expect_picture("first_start_480x640");
    press_exit();
    // No city was added: the list on disk is empty.
    EXPECT_EQ(settings_file().find("<Item"), std::string::npos) << settings_file();
}

TEST_F(WeatherSession, StaleCitiesAreFetchedAndTheirPagesShowTheNewWeather)
{
    write_cities(three_places(), true);
    start_feed(three_places());
    start_weather();
    // The pages show the new temperatures and "Last update" once Nimbor has written the files.
    expect_picture("three_cities_480x640");
    for (const Place& place : three_places()) {
        std::string file = TestFolders::read_file(folders().app() + "/downloads/_" + place.code + ".xml");
        EXPECT_NE(file.find("2026 12 18 12"), std::string::npos) << "not the new forecast: " << file;
    }
    EXPECT_GE(upstream().calls(), 3);

    // A flick to the left shows the next page, the promotion page (second of four).
    display().drag(window(), 400, 300, 200, 300, 4, 20);
    expect_picture("promotion_page_480x640");
    // The right arrow key goes on to London; dragging slowly back past the middle returns.
    display().key(window(), "Right");
    expect_picture("london_480x640");
    display().drag(window(), 100, 300, 400, 300, 10, 60);
    expect_picture("promotion_page_480x640");

    press_exit();
    for (const Place& place : three_places())
        EXPECT_NE(settings_file().find(place.code), std::string::npos) << settings_file();
    EXPECT_NE(registry_text().find("\"Top\"=\"GMXX0007\""), std::string::npos) << registry_text();
    EXPECT_NE(registry_text().find("\"TopTemp\"="), std::string::npos) << registry_text();
    EXPECT_NE(registry_text().find("\"Degree\"=dword:00000001"), std::string::npos) << registry_text();
}

TEST_F(WeatherSession, AFlickMadeWhileTheProgramIsBusyStillTurnsThePage)
{
    write_cities(three_places(), true);
    start_feed(three_places());
    start_weather();
    expect_picture("three_cities_480x640");
    // The program is held still while the flick is made, and then reads the whole gesture at
    // once: it goes by the times the moves were made, not by when it read them.
    weather().signal(SIGSTOP);
    const bool flicked = display().drag(window(), 400, 300, 200, 300, 4, 20);
    weather().signal(SIGCONT);
    ASSERT_TRUE(flicked);
    expect_picture("promotion_page_480x640");
    press_exit();
}

TEST_F(WeatherSession, ThreeCitiesOnASmallScreen)
{
    write_cities(three_places(), true);
    start_feed(three_places());
    start_weather(240, 320);
    expect_picture("three_cities_240x320");
    press_exit();
}

TEST_F(WeatherSession, AResizedWindowLaysItsPagesOutAgain)
{
    write_cities(three_places(), true);
    start_feed(three_places());
    start_weather();
    expect_picture("three_cities_480x640");
    ASSERT_TRUE(display().resize(window(), 640, 480));
    expect_picture("three_cities_640x480");
    press_exit();
}

TEST_F(WeatherSession, ATerminationSignalEndsTheProgramWithItsSettingsSaved)
{
    write_cities(three_places(), false);
    for (int number : { SIGTERM, SIGHUP }) {
        std::filesystem::remove(folders().registry() + "/HKEY_CURRENT_USER.reg");
        std::filesystem::remove(folders().temp() + "/Weather.txt");
        enable_log();
        start_weather();
        ASSERT_TRUE(wait_until([&] { return weather_log().find("WinMain splash 4") != std::string::npos; }, WINDOW_LIMIT));
        weather().signal(number);
        ASSERT_TRUE(weather().wait(EXIT_LIMIT)) << number;
        EXPECT_EQ(weather().exit_code(), 0) << number;
        EXPECT_NE(registry_text().find("\"Top\"=\"GMXX0007\""), std::string::npos) << number << registry_text();
    }
}

TEST_F(WeatherSession, ASecondStartHandsOverAndEnds)
{
    enable_log();
    start_weather();
    ASSERT_TRUE(wait_until([&] { return weather_log().find("WinMain splash 4") != std::string::npos; }, WINDOW_LIMIT));
    auto second = run_weather(480, 640, { "again" });
    ASSERT_TRUE(second->wait(EXIT_LIMIT)) << "the second start did not end";
    EXPECT_EQ(second->exit_code(), 0);
    EXPECT_TRUE(weather().running());
    EXPECT_EQ(display().windows_named("Weather").size(), 1u);
    press_exit();
}

TEST_F(WeatherSession, WithoutAUsableSkinOrTheLanguagesTheProgramSaysSoAndLeavesTheSettingsAlone)
{
    struct Case {
        const char* name;
        std::vector<std::string> removed; // in the program folder
        const char* text;                 // the message box's text, also on standard error
        // A skin of the program folder that loads but names a node other than the one a screen
        // needs: (file, the node's name in it, the name it gets). Such a skin ended the program
        // with an uncaught exception (exit 134) instead of the message.
        std::vector<std::string> renamed_node {};
    };
    std::vector<std::string> languages;
    for (const auto& entry : std::filesystem::directory_iterator(folders().app())) {
        if (entry.path().extension() == ".lng")
            languages.push_back(entry.path().filename().string());
    }
    ASSERT_FALSE(languages.empty());
    const std::vector<Case> cases = {
        { "no main skin", { "skins/bin/default.skin" }, "The skin files are missing or damaged. Please reinstall Weather." },
        { "no splash skin", { "skins/bin/splash.skin" }, "The skin files are missing or damaged. Please reinstall Weather." },
        { "a main skin without the message screen", {}, "The skin files are missing or damaged. Please reinstall Weather.",
            { "skins/bin/default.skin", "FormMessage", "FormMessagX" } },
        { "a splash skin without its splash", {}, "The skin files are missing or damaged. Please reinstall Weather.",
            { "skins/bin/splash.skin", "Splash", "Splasx" } },
        // Without a dictionary its text for the failure cannot show: the built-in one does.
        { "no language file", languages, "No languages, please reinstall" },
    };
    write_cities(three_places(), false);
    const std::string before = settings_file();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = folders().root() + "/removed";
        std::filesystem::create_directories(saved);
        for (const std::string& file : c.removed)
            std::filesystem::rename(folders().app() + "/" + file, saved + "/" + std::filesystem::path(file).filename().string());
        std::string intact;
        if (!c.renamed_node.empty()) {
            const std::string skin = folders().app() + "/" + c.renamed_node[0];
            intact = TestFolders::read_file(skin);
            auto utf16 = [](const std::string& ascii) {
                std::string units;
                for (char c : ascii)
                    units += std::string { c, '\0' };
                return units;
            };
            std::string damaged = intact;
            size_t at = damaged.find(utf16(c.renamed_node[1]));
            ASSERT_NE(at, std::string::npos);
            damaged.replace(at, 2 * c.renamed_node[1].size(), utf16(c.renamed_node[2]));
            TestFolders::write_file(skin, damaged);
        }
        auto program = run_weather(480, 640);
        ASSERT_TRUE(program->wait_for_error_text(c.text, WINDOW_LIMIT)) << program->error();
        // The message box (the smaller of the program's two windows) waits for its OK.
        ASSERT_TRUE(wait_until(
            [&] {
                for (unsigned long box : display().windows_named("Weather")) {
                    auto size = display().window_size(box);
                    if (size && size->second < 400)
                        display().answer_message_box(box);
                }
                return program->wait(500ms);
            },
            EXIT_LIMIT));
        EXPECT_EQ(program->exit_code(), 0);
        EXPECT_EQ(settings_file(), before);
        EXPECT_EQ(registry_text().find("\"Top\""), std::string::npos) << registry_text();
        for (const std::string& file : c.removed)
            std::filesystem::rename(saved + "/" + std::filesystem::path(file).filename().string(), folders().app() + "/" + file);
        if (!c.renamed_node.empty())
            TestFolders::write_file(folders().app() + "/" + c.renamed_node[0], intact);
    }
}

}

namespace {

TEST_F(WeatherSession, WithoutADisplayTheProgramSaysSoAndEndsAtOnce)
{
    std::vector<std::string> variables;
    for (const std::string& variable : environment()) {
        if (!variable.starts_with("DISPLAY=") && !variable.starts_with("WAYLAND_DISPLAY="))
            variables.push_back(variable);
    }
    ChildProcess program(folders().app() + "/Weather", {}, variables, ChildProcess::Output::Captured);
    ASSERT_TRUE(program.wait(EXIT_LIMIT));
    program.finish();
    EXPECT_EQ(program.exit_code(), 2);
    EXPECT_NE(program.error().find("no display"), std::string::npos) << program.error();
    EXPECT_FALSE(std::filesystem::exists(folders().app() + "/settings.xml"));
}

}
