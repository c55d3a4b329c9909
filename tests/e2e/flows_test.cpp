// The flows of a user with Weather: the first start, a start with stale cities that Nimbor
// brings up to date through feedgate, moving between the pages, ending the program, a second
// start, and a program folder without its main skin or its languages.

#include "tests/e2e/WeatherSession.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

// With no city yet, the first start leads to the search, over the promotion page; back from
// the search shows that page, without the buttons whose addresses are not set.
TEST_F(WeatherSession, TheFirstStartOpensTheSearchOverThePromotionPage)
{
    start_weather();
    expect_picture("first_start_480x640");
    display().key(window(), "Escape");
    expect_picture("first_start_promotion_480x640");
    press_exit();
    // The ruler of the search at other shapes: A to Z whole where there is room, an even
    // selection of them where there is not.
    for (auto [width, height] : { std::pair { 360, 900 }, std::pair { 1000, 400 } }) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        start_weather(width, height);
        expect_picture("first_start_" + size);
        display().key(window(), "Escape");
        std::this_thread::sleep_for(1s);
        press_exit();
    }
    // No city was added: the list on disk is empty.
    EXPECT_EQ(settings_file().find("<Item"), std::string::npos) << settings_file();
}

// Docks and task bars match the window with the desktop entry by its class (the entry's
// StartupWMClass, which tests/packaging checks) and show the icon the window carries: the
// application icon the program folder ships.
TEST_F(WeatherSession, TheWindowIsTheDesktopEntrysWithItsIcon)
{
    start_weather();
    std::optional<std::pair<std::string, std::string>> names = display().window_class(window());
    ASSERT_TRUE(names);
    EXPECT_EQ(names->first, "com.orlek.Weather");
    EXPECT_EQ(names->second, "com.orlek.Weather");

    std::optional<RgbaImage> icon = display().window_icon(window());
    ASSERT_TRUE(icon);
    RgbaImage application_icon;
    ASSERT_TRUE(read_png_rgba(std::string(WEATHER_APP_DIR) + "/Weather.png", application_icon));
    EXPECT_EQ(icon->width, application_icon.width);
    EXPECT_EQ(icon->height, application_icon.height);
    EXPECT_TRUE(icon->pixels == application_icon.pixels) << "the window's icon is not the application icon";
    // The exit key works once the splash has given way to the page, under the search that the
    // first start opens.
    expect_picture("first_start_480x640");
    display().key(window(), "Escape");
    expect_picture("first_start_promotion_480x640");
    press_exit();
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

TEST_F(WeatherSession, TheWheelOverThePagesTurnsThemOneANotch)
{
    write_cities(three_places(), true);
    start_feed(three_places());
    start_weather();
    expect_picture("three_cities_480x640");
    // Two notches toward the next page go past the promotion page to London; one back returns.
    wheel(240, 300, 5, 2);
    expect_picture("london_480x640");
    wheel(240, 300, 4, 1);
    expect_picture("promotion_page_480x640");
    press_exit();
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

// Pages at shapes far from a phone's: a short wide window shows only the forecast lines that fit
// whole above the credit, a tall one spreads the page calmly, and the data credit shows at
// every size (the last page of each is the promotion page, which carries it too).
TEST_F(WeatherSession, EveryWindowShapeKeepsWholeLinesAndTheCredit)
{
    write_cities(three_places(), true);
    start_feed(three_places());
    for (auto [width, height] : { std::pair { 1000, 400 }, std::pair { 360, 900 }, std::pair { 1920, 1080 } }) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        start_weather(width, height);
        expect_picture("three_cities_" + size);
        display().key(window(), "Right");
        expect_picture("promotion_page_" + size);
        press_exit();
    }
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
        name_feed_server();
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

// Every start-up step writes its numbered line, each the tick count and then its text, in this
// order; the settings load between " WinMain splash 1.5" and " WinMain splash 2".
TEST_F(WeatherSession, TheStartUpStepsAreLoggedInTheirOrder)
{
    write_cities(three_places(), false);
    enable_log();
    start_weather();
    ASSERT_TRUE(wait_until([&] { return weather_log().find("WinMain splash 4") != std::string::npos; }, WINDOW_LIMIT));
    press_exit();
    const std::string log = weather_log();
    std::vector<std::string> steps;
    size_t settings_line = std::string::npos;
    size_t line_number = 0;
    for (size_t start = 0; start < log.size(); ++line_number) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("Check for tessaly"))
            settings_line = steps.size();
        size_t at = line.find(" WinMain");
        if (at == std::string::npos)
            continue;
        EXPECT_GT(at, 0u) << line;
        EXPECT_EQ(line.find_first_not_of("-0123456789"), at) << "the tick count comes first: " << line;
        steps.push_back(line.substr(at));
    }
    const std::vector<std::string> expected { " WinMain 1", " WinMain 3", " WinMain 4", " WinMain 5", " WinMain 6",
        " WinMain splash 0", " WinMain splash 1", " WinMain splash 1.5", " WinMain splash 2", " WinMain splash 3",
        " WinMain splash 4" };
    EXPECT_EQ(steps, expected) << log;
    EXPECT_EQ(settings_line, 8u) << "the settings load after \" WinMain splash 1.5\"";
}

TEST_F(WeatherSession, ASecondStartHandsOverAndEnds)
{
    enable_log();
    start_weather();
    ASSERT_TRUE(wait_until([&] { return weather_log().find("WinMain splash 4") != std::string::npos; }, WINDOW_LIMIT));
    auto second = run_weather(480, 640, { "--dpi", "192" });
    ASSERT_TRUE(second->wait(EXIT_LIMIT)) << "the second start did not end";
    EXPECT_EQ(second->exit_code(), 0);
    EXPECT_TRUE(weather().running());
    EXPECT_EQ(display().windows_named("Weather").size(), 1u);
    // Out of the search that the first start opened, to the exit button.
    display().key(window(), "Escape");
    std::this_thread::sleep_for(1s);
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

// A wrong command line is said in one line and ends with 2 before any window opens, with a
// display or without one.
TEST_F(WeatherSession, AWrongCommandLineIsOneLineAndExitCodeTwo)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* said;
    };
    const std::vector<Case> cases {
        { { "--bogus" }, "unknown option --bogus" },
        { { "extra" }, "unexpected argument extra" },
        { { "--size", "480x640", "extra" }, "unexpected argument extra" },
        { { "--orientation", "1" }, "unknown option --orientation" },
        { { "--size", "10x10" }, "the smallest window is 120x160" },
        { { "--size", "119x640" }, "the smallest window is 120x160" },
        { { "--size", "480x159" }, "the smallest window is 120x160" },
        { { "--dpi" }, "--dpi needs a value" },
    };
    std::vector<std::string> without_display;
    for (const std::string& variable : environment()) {
        if (!variable.starts_with("DISPLAY=") && !variable.starts_with("WAYLAND_DISPLAY="))
            without_display.push_back(variable);
    }
    for (const Case& c : cases) {
        for (const std::vector<std::string>* variables : { &without_display, static_cast<std::vector<std::string>*>(nullptr) }) {
            ChildProcess program(folders().app() + "/Weather", c.arguments, variables ? *variables : environment(),
                ChildProcess::Output::Captured);
            ASSERT_TRUE(program.wait(EXIT_LIMIT));
            program.finish();
            const std::string said = c.arguments[0] + (variables ? " without a display" : " with one");
            EXPECT_EQ(program.exit_code(), 2) << said;
            EXPECT_NE(program.error().find(c.said), std::string::npos) << said << ": " << program.error();
            EXPECT_EQ(std::count(program.error().begin(), program.error().end(), '\n'), 1) << said << ": " << program.error();
        }
    }
    EXPECT_TRUE(display().windows_named("Weather").empty());
    EXPECT_FALSE(std::filesystem::exists(folders().app() + "/settings.xml"));
}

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
