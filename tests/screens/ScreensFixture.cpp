/*
 * Sets up and tears down the environment the screen tests run in. Construction points the process
 * at a dummy display and a queue of its own and fills the program folder. A test may then swap in
 * shipped files and write cities, which has to happen before start() builds the application,
 * properties and settings from that folder. show_main() puts the main screen on these, and tick()
 * moves time on by hand. The destructor runs stop() before it removes the queue and its variable.
 */
#include "tests/screens/ScreensFixture.h"
#include "tests/support/CityCodes.h"

#include "runtime/LanguageTable.h"
#include "runtime/Paths.h"
#include "runtime/Xml.h"
#include "screens/FormMain.h"
#include "screens/ProgramNodeTypes.h"
#include "shell/ScreenSettings.h"
#include "tests/support/ApplicationFrame.h"

#include <cstdlib>
#include <filesystem>
#include <mqueue.h>
#include <unistd.h>

namespace fs = std::filesystem;

ScreensTest::ScreensTest()
{
    // Both variables must be in place before start() creates the application. The process id in
    // the queue name keeps test processes running side by side apart.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    m_queue_name = "/weather-test-screens-" + std::to_string(getpid());
    setenv("ORLEK_QUEUE_NAME", m_queue_name.c_str(), 1);
    fs::create_directories(folders.app() + "/skins/bin");
    fs::create_directories(folders.app() + "/downloads");
    fs::copy_file(SCREENS_TEST_SKIN, folders.app() + "/skins/bin/default.skin");
    fs::copy_file(std::string(WEATHER_TEST_DATA) + "/screens/icons.bmp", folders.app() + "/skins/bin/icons.bmp");
    fs::copy_file(std::string(WEATHER_TEST_DATA) + "/screens/english.lng", folders.app() + "/english.lng");
}

ScreensTest::~ScreensTest()
{
    stop();
    mq_unlink(m_queue_name.c_str());
    unsetenv("ORLEK_QUEUE_NAME");
}

// Day i gets high temp + 2 + i and low temp - 3 - i: for temp 3, day 0 is 5 and 0, day 1 is 6 and
// -1. Only the days' codes wrap at 48, so condition 99 stays 99 for the city but gives day 0 code
// 3. With days 0 the forecast is empty.
City ScreensTest::city(const char* name, const char* code, int temp, int condition, int days, int age_minutes)
{
    City c;
    c.city = from_utf8(name);
    c.city_code = code_of(from_utf8(code));
    c.temp = temp;
    c.code = condition;
    DateTime now = DateTime::now();
    c.request_date = DateTime(now.ticks() - int64_t(age_minutes) * DateTime::TICKS_PER_MINUTE);
    CalendarFields midnight = now.to_fields();
    midnight.hour = midnight.minute = 0;
    midnight.seconds = 0;
    DateTime today = DateTime::from_fields(midnight);
    for (int i = 0; i < days; ++i) {
        ForecastDay day;
        day.date = DateTime(today.ticks() + int64_t(i) * 24 * DateTime::TICKS_PER_HOUR);
        day.high = temp + 2 + i;
        day.low = temp - 3 - i;
        day.code = (condition + i) % 48;
        c.days.push_back(day);
    }
    return c;
}

// A failed save returns from here at once, leaving settings.xml unwritten.
void ScreensTest::write_cities(const std::vector<City>& cities)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<Locations>\n";
    for (const City& c : cities) {
        xml += "  <Item city=\"" + to_utf8(c.city) + "\" city_code=\"" + c.city_code.utf8() + "\"/>\n";
        ASSERT_TRUE(save_forecast(c));
    }
    xml += "</Locations>\n";
    TestFolders::write_file(folders.app() + "/settings.xml", xml);
}

void ScreensTest::use_shipped_skin()
{
    // Overwriting is needed because the constructor already put a default.skin there; test files
    // without a shipped namesake stay.
    fs::copy(std::string(WEATHER_APP_DIR) + "/skins/bin", folders.app() + "/skins/bin",
        fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void ScreensTest::use_shipped_language()
{
    fs::copy_file(std::string(WEATHER_APP_DIR) + "/english.lng", folders.app() + "/english.lng", fs::copy_options::overwrite_existing);
}

// The screen size is set before the application exists, and the skin is laid out to that
// application's rectangle. m_registered is set ahead of the assertions, so stop() still
// unregisters the types when loading fails.
void ScreensTest::start(int width, int height)
{
    ScreenSettings& screen = screen_settings();
    screen.width = width;
    screen.height = height;
    screen.dpi = 96;
    application = std::make_unique<tavlo::Application>(u"Weather");
    register_program_node_types();
    m_registered = true;
    properties = std::make_unique<Properties>();
    ASSERT_TRUE(load_language(*properties, u"Weather"));
    ASSERT_TRUE(properties->load_skin(u"%app_path%/skins/bin/default.skin", application->screen_rect()));
    settings = std::make_unique<WeatherSettings>();
}

// Releases in reverse order of creation, since the main screen was built on the properties. A
// repeated call does nothing, which lets the destructor follow a test's own stop().
void ScreensTest::stop()
{
    main_screen.reset();
    settings.reset();
    properties.reset();
    if (m_registered)
        unregister_program_node_types();
    m_registered = false;
    application.reset();
}

FormMain& ScreensTest::show_main()
{
    main_screen = std::make_unique<FormMain>(*properties);
    application->set_listener(main_screen.get());
    application->push_screen(&main_screen->root(), ScreenLayer::Full, ScreenChange::Instant);
    tick();
    return *main_screen;
}

// Time is simulated, without waiting: 20 steps make 0.8 seconds, and a row sliding at 200 px/s
// moves 8 pixels per step.
void ScreensTest::tick(int steps)
{
    for (int i = 0; i < steps; ++i)
        application->tick(0.04);
}

std::unique_ptr<PixelBuffer> ScreensTest::render_frame()
{
    return compose_frame(*application);
}
