// The flows of the menu, the message screen and the promotion page: Fahrenheit chosen in the
// menu shows on every page and is still chosen at the next start, an eleventh entry is refused
// with the message, and the promotion page's button opens the browser on its address.

#include "tests/e2e/WeatherSession.h"

#include "runtime/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// The way to the menu while real cities exist: the main screen's menu key opens the city list,
// whose menu key opens the menu.
void open_menu_from_the_city_list(XDisplay& display, unsigned long window)
{
    display.key(window, "F2");
    std::this_thread::sleep_for(1s);
    display.key(window, "F2");
}

// Back from the menu (or the message) and from what lies beneath, to the pages.
void leave_menu_and_city_list(XDisplay& display, unsigned long window)
{
    display.key(window, "BackSpace");
    std::this_thread::sleep_for(1s);
    display.key(window, "BackSpace");
    std::this_thread::sleep_for(1s);
}

TEST_F(WeatherSession, FahrenheitChosenInTheMenuShowsOnEveryPageAndIsKept)
{
    write_cities(three_places(), true);
    start_feed(three_places());
    start_weather();
    expect_picture("three_cities_480x640");

    open_menu_from_the_city_list(display(), window());
    expect_picture("menu_celsius_480x640");
    // While the menu is open the page beneath it is a dimmed picture taken when the menu
    // came up, so the new unit is looked for once the menu is closed.
    display().key(window(), "f");
    std::this_thread::sleep_for(1s);
    leave_menu_and_city_list(display(), window());
    expect_picture("fahrenheit_berlin_480x640");
    // The promotion page is second; London and Tromsø follow.
    display().key(window(), "Right");
    expect_picture("promotion_page_480x640");
    display().key(window(), "Right");
    expect_picture("fahrenheit_london_480x640");
    display().key(window(), "Right");
    expect_picture("fahrenheit_tromso_480x640");

    press_exit();
    EXPECT_NE(registry_text().find("\"Degree\"=dword:00000000"), std::string::npos) << registry_text();

    // The next start shows Fahrenheit at once, and the menu has it chosen.
    start_weather();
    expect_picture("fahrenheit_berlin_480x640");
    open_menu_from_the_city_list(display(), window());
    expect_picture("menu_fahrenheit_kept_480x640");
    leave_menu_and_city_list(display(), window());
    press_exit();
}

TEST_F(WeatherSession, TheMenuOnASmallScreen)
{
    start_weather(240, 320);
    expect_picture("first_start_240x320", 6s);
    // Back from the search the first start opened; no real city: the menu key opens the menu itself.
    display().key(window(), "Escape");
    std::this_thread::sleep_for(1s);
    display().key(window(), "F2");
    expect_picture("menu_celsius_240x320");
    display().key(window(), "BackSpace");
    std::this_thread::sleep_for(1s);
    press_exit();
}

TEST_F(WeatherSession, AnEleventhEntryIsRefusedWithTheMessage)
{
    // Nine cities and the promotion page are ten entries. Nobody answers for them.
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"FeedServer", u"http://127.0.0.1:1"));
    std::vector<Place> nine;
    const char* codes[] = { "GMXX0007", "UKXX0085", "NOXX0029", "FRXX0076", "ITXX0067", "SPXX0050", "USNY0996", "JAXX0085", "ASXX0112" };
    const char* names[] = { "Berlin, Germany", "London, United Kingdom", "Troms\xc3\xb8, Norway", "Paris, France", "Rome, Italy",
        "Madrid, Spain", "New York, NY", "Tokyo, Japan", "Sydney, Australia" };
    for (int i = 0; i < 9; ++i)
        nine.push_back(Place { codes[i], names[i], "0", "" });
    write_cities(nine, false);
    start_weather();
    // Keys reach the main screen once it is up.
    expect_picture("nine_cities_480x640", 6s);
    // The city list with nine rows: the wheel over it scrolls to the last ones.
    display().key(window(), "F2");
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(display().xdotool({ "mousemove", "--window", std::to_string(window()), "240", "300" }));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(display().xdotool({ "click", "5" }));
    expect_picture("city_list_wheel_480x640");
    display().key(window(), "F2");
    std::this_thread::sleep_for(1s);
    display().key(window(), "Return");
    expect_picture("too_many_cities_480x640");
    // Back from the message and to the pages; nothing was added.
    leave_menu_and_city_list(display(), window());
    press_exit();
    EXPECT_EQ(settings_file().find("<Item", settings_file().find("ASXX0112")), std::string::npos) << settings_file();
}

TEST_F(WeatherSession, ThePromotionPagesButtonOpensTheBrowserOnItsAddress)
{
    // A stand-in browser command on the programs' PATH records the arguments it is given.
    std::string bin = folders().root() + "/bin";
    std::string record = folders().root() + "/xdg-open.txt";
    std::filesystem::create_directories(bin);
    TestFolders::write_file(bin + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + "'; done\n");
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
    const std::string address = "https://tessaly.example/download/Tessaly.cab?from=weather&lang=en";
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"InstallerAddress", from_utf8(address)));
    enable_log();
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    start_weather();
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(wait_until([&] { return weather_log().find("WinMain splash 4") != std::string::npos; }, WINDOW_LIMIT));
    std::this_thread::sleep_for(500ms);
    // Back from the search the first start opened, to the promotion page (the log's frame-time
    // overlay is on, so no picture is compared here).
    display().key(window(), "Escape");
    std::this_thread::sleep_for(1s);
    // The site's address is not set: its button is not shown and its key does nothing.
    display().key(window(), "w");
    // The download button (Enter) hands its address to the browser command as one argument.
    display().key(window(), "Return");
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(record); }, PICTURE_LIMIT)) << weather_log();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(TestFolders::read_file(record), address + "\n");
    EXPECT_EQ(weather_log().find("no address in SiteAddress"), std::string::npos) << "the hidden button answered its key";
    press_exit();
}

TEST_F(WeatherSession, WithTessalyInstalledThereIsNoPromotionPage)
{
    ASSERT_TRUE(reg_set_string(u"HKEY_LOCAL_MACHINE\\Software\\Apps\\ORLEK Tessaly", u"InstallDir", u"/opt/tessaly"));
    write_cities(three_places(), true);
    start_feed(three_places());
    start_weather();
    expect_picture("tessaly_berlin_480x640", 6s);
    // London follows Berlin directly, and three dots stand for the three pages.
    display().key(window(), "Right");
    expect_picture("tessaly_london_480x640");
    // The menu has its full form, with the icon flag's switches.
    open_menu_from_the_city_list(display(), window());
    expect_picture("menu_tessaly_480x640", 3s);
    leave_menu_and_city_list(display(), window());
    press_exit();
}

}
