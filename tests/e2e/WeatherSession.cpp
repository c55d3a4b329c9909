#include "tests/e2e/WeatherSession.h"
#include "tests/support/CityCodes.h"
#include "tests/support/ClosedPort.h"

#include "fetcher/Forecast.h"
#include "runtime/Registry.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <glob.h>
#include <mqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string built_app = WEATHER_APP_DIR;

// The library that gives the session's programs their clock.
std::string faketime_library()
{
    glob_t found {};
    std::string path;
    // The path is copied into a string here because globfree releases the list. The zeroed glob_t
    // makes that call valid after a failed search too, and the result is then empty, which SetUp
    // reports.
    if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
        path = found.gl_pathv[0];
    globfree(&found);
    return path;
}

// Seconds since 1970 of a local time stamp "YYYY-MM-DD hh:mm:ss" read as UTC.
time_t utc_seconds(const char* text)
{
    // Zeroed because strptime sets only the fields its format names. timegm reads them as UTC
    // whatever the time zone of the test process, which mktime would not.
    std::tm fields {};
    strptime(text, "%Y-%m-%d %H:%M:%S", &fields);
    return timegm(&fields);
}

// The DateTime of seconds since 1970 (the programs run with TZ=UTC, so local is UTC).
DateTime date_time_of(time_t seconds)
{
    // The offset is in seconds and moves the count to DateTime's earlier starting point, so it is
    // added before the scaling to ticks.
    return DateTime((int64_t(seconds) + 11644473600LL) * DateTime::TICKS_PER_SECOND);
}


// Per channel, the largest difference two pictures may have and still count as the same: the
// screen's colour depth and font hinting leave small differences between machines.
constexpr int CHANNEL_TOLERANCE = 24;
// And the share of pixels that may differ more.
constexpr double OUTLIER_SHARE = 0.002;

// Empty when the pictures match; otherwise how they differ.
std::string difference(const RgbaImage& actual, const RgbaImage& golden)
{
    // Different sizes have to end here, as the loop below uses one index for both pixel arrays.
    if (actual.width != golden.width || actual.height != golden.height)
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + " instead of "
            + std::to_string(golden.width) + "x" + std::to_string(golden.height);
    size_t outliers = 0;
    size_t first = SIZE_MAX;
    // Four bytes a pixel, of which the first three are compared; alpha is left out. A difference
    // of exactly CHANNEL_TOLERANCE still passes.
    for (size_t i = 0; i < actual.pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(int(actual.pixels[i + c]) - int(golden.pixels[i + c])) > CHANNEL_TOLERANCE) {
                ++outliers;
                first = std::min(first, i / 4);
                // One channel is enough to count the pixel, and leaving here keeps it from being
                // counted up to three times.
                break;
            }
        }
    }
    size_t count = actual.pixels.size() / 4;
    // For 480 x 640 the limit is 307200 * 0.002 = 614.4, cut to 614 pixels. Beyond it there is at
    // least one outlier, so `first` holds a real index: 965 at width 480 gives (5, 2).
    if (outliers <= size_t(count * OUTLIER_SHARE))
        return {};
    return std::to_string(outliers) + " pixels differ, the first at (" + std::to_string(first % actual.width) + ", "
        + std::to_string(first / actual.width) + ")";
}

}

const std::vector<WeatherSession::Place>& WeatherSession::three_places()
{
    static const std::vector<Place> places {
        { "GMXX0007", "Berlin, State of Berlin, Germany", "52.5244", "berlin_celsius.json" },
        { "UKXX0085", "London, England, United Kingdom", "51.5085", "london_no_is_day.json" },
        { "NOXX0029", "Troms\xc3\xb8, Troms og Finnmark, Norway", "69.6489", "tromso_polar_night.json" },
    };
    return places;
}

WeatherSession::WeatherSession() = default;

WeatherSession::~WeatherSession()
{
    if (m_weather && m_weather->running()) {
        // Asks for an orderly end first; the process is killed only if it outlasts EXIT_LIMIT.
        m_weather->signal(SIGTERM);
        if (!m_weather->wait(EXIT_LIMIT))
            m_weather->kill_and_wait();
    }
    // A Nimbor the session started ends by itself within seconds; wait for it so its queue
    // can go.
    if (m_feedgate)
        m_feedgate->kill_and_wait();
    m_display.reset();
    mq_unlink(m_queue_name.c_str());
}

void WeatherSession::SetUp()
{
    m_folders = std::make_unique<TestFolders>("Weather");
    m_queue_name = "/weather-test-e2e-" + std::to_string(getpid());
    mq_unlink(m_queue_name.c_str());
    ASSERT_FALSE(faketime_library().empty()) << "libfaketime is missing: run scripts/install-deps";
    // Room for the largest window a flow opens (1920 x 1080).
    m_display = std::make_unique<XDisplay>(1920, 1200);
    ASSERT_TRUE(m_display->started()) << m_display->error();

    // The program folder as it ships, from the build.
    const std::string& app = m_folders->app();
    for (const char* program : { "Weather", "Nimbor" })
        fs::copy_file(built_app + "/" + program, app + "/" + program, fs::copy_options::overwrite_existing);
    for (const char* file : { "codes.dat", "othernames.dat", "Weather.png" })
        fs::copy_file(built_app + "/" + file, app + "/" + file, fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::directory_iterator(built_app)) {
        if (entry.path().extension() == ".lng")
            fs::copy_file(entry.path(), app + "/" + entry.path().filename().string(), fs::copy_options::overwrite_existing);
    }
    fs::copy(built_app + "/skins", app + "/skins", fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    // A feed server of the session's own, which answers nothing, until start_feed names
    // feedgate: no session ever reaches the default server, the user's own feedgate.
    m_feed_server = "http://127.0.0.1:" + std::to_string(closed_port());
    name_feed_server();
}

void WeatherSession::name_feed_server()
{
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8(m_feed_server)));
}

void WeatherSession::run_clock(const std::string& faketime)
{
    m_faketime = faketime;
}

void WeatherSession::write_forecasts_made_at(const std::vector<Place>& places, const char* made_at, int temp)
{
    time_t made = utc_seconds(made_at);
    for (const Place& place : places) {
        City city;
        city.city = from_utf8(place.name);
        city.city_code = code_of(from_utf8(place.code));
        city.request_date = date_time_of(made);
        city.temp = temp;
        city.code = 3200;
        ASSERT_TRUE(save_forecast(city));
        std::string path = m_folders->app() + "/downloads/_" + place.code + ".xml";
        timespec times[2] = { { made, 0 }, { made, 0 } };
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
}

// As in the other helpers here, a failed ASSERT leaves only this method; the calling test goes on
// unless it checks for fatal failures itself.
void WeatherSession::enable_log()
{
    ASSERT_TRUE(reg_set_dword(MAKER_KEY, u"Log", 1));
}

void WeatherSession::write_cities(const std::vector<Place>& places, bool stale_files)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<Locations>\n";
    // Names and codes go into the XML unescaped, so they must not contain quotes, ampersands or
    // angle brackets.
    for (const Place& place : places)
        xml += std::string("  <Item city=\"") + place.name + "\" city_code=\"" + place.code + "\"/>\n";
    xml += "</Locations>\n";
    TestFolders::write_file(m_folders->app() + "/settings.xml", xml);
    if (!stale_files)
        return;
    // Two hours before the session's clock, on the file and inside it.
    time_t made = utc_seconds(CLOCK_START) - 2 * 3600;
    for (const Place& place : places) {
        City city;
        city.city = from_utf8(place.name);
        city.city_code = code_of(from_utf8(place.code));
        city.request_date = date_time_of(made);
        city.temp = -40;
        city.code = 3200;
        ASSERT_TRUE(save_forecast(city));
        std::string path = m_folders->app() + "/downloads/_" + place.code + ".xml";
        // Access time first, then modification time. This has to follow save_forecast, since
        // writing the file would set its times to the real clock again.
        timespec times[2] = { { made, 0 }, { made, 0 } };
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
}

void WeatherSession::start_feed(const std::vector<Place>& places)
{
    // The answers are in place before feedgate starts, each registered under the latitude of its
    // place, so the places of one call need different latitudes.
    for (const Place& place : places)
        m_upstream.answer(place.latitude, 200, recorded(place.answer));
    // Port 0 lets the system choose a free port, so sessions don't collide; the number is then
    // read from what feedgate reports.
    m_feedgate = std::make_unique<ChildProcess>(built_app + "/feedgate",
        std::vector<std::string> { "--listen", "127.0.0.1:0", "--places", std::string(WEATHER_TEST_DATA) + "/gateway/places.tsv",
            "--upstream", m_upstream.base(), "--cache", m_folders->root() + "/feed-cache" },
        std::vector<std::string> {}, ChildProcess::Output::Captured);
    ASSERT_TRUE(m_feedgate->started());
    ASSERT_TRUE(m_feedgate->wait_for_error_text("listening on 127.0.0.1:", 30000ms)) << m_feedgate->error();
    // The searched text is 23 characters long, so the rest starts with the port. stoi stops at the
    // first character that isn't a digit: "40123" and a line break give 40123.
    std::string after = m_feedgate->error().substr(m_feedgate->error().find("listening on 127.0.0.1:") + 23);
    m_feed_server = "http://127.0.0.1:" + std::to_string(std::stoi(after));
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8(m_feed_server)));
}

std::vector<std::string> WeatherSession::environment() const
{
    std::vector<std::string> variables;
    auto replaced = [this](const std::string& entry) {
        for (const std::string& extra : m_extra_environment) {
            if (entry.starts_with(extra.substr(0, extra.find('=') + 1)))
                return true;
        }
        for (const char* name : { "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "ORLEK_QUEUE_NAME=", "LC_ALL=", "LANG=",
                 "LANGUAGE=", "LC_TIME=", "LC_MESSAGES=", "TZ=", "LD_PRELOAD=", "FAKETIME=", "FAKETIME_DONT_RESET=", "ASAN_OPTIONS=" }) {
            if (entry.starts_with(name))
                return true;
        }
        return false;
    };
    for (char** entry = environ; *entry; ++entry) {
        if (!replaced(*entry))
            variables.push_back(*entry);
    }
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    variables.insert(variables.end(), {
        "DISPLAY=" + m_display->name(),
        "ORLEK_QUEUE_NAME=" + m_queue_name,
        "TZ=UTC",
        "LD_PRELOAD=" + faketime_library(),
        // The clock starts at CLOCK_START when each program starts, and runs on; a session with
        // a clock of its own (run_clock) shares it between Weather and the Nimbor it starts.
        "FAKETIME=" + (m_faketime.empty() ? std::string("@") + CLOCK_START : m_faketime),
        // In sanitizer builds the preloaded clock comes before the sanitizer runtime, and the
        // desktop libraries' own allocations kept until exit are not the program's leaks (the
        // screens' unit tests look for those).
        "ASAN_OPTIONS=" + (asan.empty() ? std::string() : asan + ":") + "verify_asan_link_order=0:detect_leaks=0",
    });
    variables.insert(variables.end(), m_locale_variables.begin(), m_locale_variables.end());
    variables.insert(variables.end(), m_extra_environment.begin(), m_extra_environment.end());
    if (!m_faketime.empty())
        variables.push_back("FAKETIME_DONT_RESET=1");
    return variables;
}

std::unique_ptr<ChildProcess> WeatherSession::run_weather(int width, int height, const std::vector<std::string>& arguments)
{
    // A VGA screen has the density of 192 dpi (two pixels a design pixel), a QVGA one 96.
    std::string dpi = width >= 480 ? "192" : "96";
    std::vector<std::string> all { "--size", std::to_string(width) + "x" + std::to_string(height), "--dpi", dpi };
    all.insert(all.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(m_folders->app() + "/Weather", all, environment(), ChildProcess::Output::Captured);
}

void WeatherSession::start_weather(int width, int height)
{
    m_weather = run_weather(width, height);
    ASSERT_TRUE(m_weather->started());
    m_window = m_display->wait_for_window("Weather", WINDOW_LIMIT);
    ASSERT_NE(m_window, 0u) << "no window; the program said: " << m_weather->error();
}

void WeatherSession::press_exit()
{
    auto size = m_display->window_size(m_window);
    ASSERT_TRUE(size);
    // The exit button is the left soft key of the bottom bar.
    ASSERT_TRUE(m_display->key(m_window, "F1"));
    // The exit code is meaningful only after the process has ended, so the wait comes first.
    ASSERT_TRUE(m_weather->wait(EXIT_LIMIT)) << "Weather did not end after its exit button";
    EXPECT_EQ(m_weather->exit_code(), 0);
}

void WeatherSession::wheel(int x, int y, int button, int notches)
{
    ASSERT_TRUE(m_display->xdotool({ "mousemove", "--window", std::to_string(m_window), std::to_string(x), std::to_string(y) }));
    for (int i = 0; i < notches; ++i)
        ASSERT_TRUE(m_display->xdotool({ "click", std::to_string(button) }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void WeatherSession::expect_picture(const std::string& name, std::chrono::milliseconds settle)
{
    std::string golden_path = std::string(WEATHER_TEST_GOLDEN) + "/e2e/" + name + ".png";
    std::string error_path = std::string(WEATHER_TEST_GOLDEN) + "/e2e/" + name + "_err.png";
    const char* update = getenv("WEATHER_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        // With no golden picture to wait for, a fixed pause has to let the screen come to rest.
        // The comparing path polls instead and doesn't use `settle`.
        std::this_thread::sleep_for(settle);
        auto picture = m_display->screenshot(m_window);
        ASSERT_TRUE(picture) << "the window is gone";
        fs::create_directories(fs::path(golden_path).parent_path());
        ASSERT_TRUE(write_png_rgba(golden_path, *picture));
        return;
    }
    RgbaImage golden;
    ASSERT_TRUE(read_png_rgba(golden_path, golden)) << golden_path << " is missing (WEATHER_UPDATE_GOLDEN=1 writes it)";
    std::optional<RgbaImage> last;
    std::string why = "no screenshot";
    // Pictures on the way to the final one, during loading or an animation, are simply tried
    // again. `last` and `why` keep the state of the latest attempt for the report.
    bool matched = wait_until(
        [&] {
            last = m_display->screenshot(m_window);
            if (!last)
                return false;
            why = difference(*last, golden);
            return why.empty();
        },
        m_picture_failed ? std::chrono::milliseconds(3000) : PICTURE_LIMIT);
    if (matched) {
        // Removes the picture of an earlier failure; a file that isn't there is no error.
        fs::remove(error_path);
        return;
    }
    // From now on the pictures of this session wait 3 seconds instead of PICTURE_LIMIT, so a test
    // that has already failed ends sooner.
    m_picture_failed = true;
    if (last)
        write_png_rgba(error_path, *last);
    ADD_FAILURE() << name << ": " << why << "; the window as it was is in " << error_path;
}

std::string WeatherSession::weather_log() const
{
    // The log is read as UTF-16, unlike the settings and registry files below.
    return TestFolders::read_utf16_file(m_folders->temp() + "/Weather.txt");
}

std::string WeatherSession::settings_file() const
{
    return TestFolders::read_file(m_folders->app() + "/settings.xml");
}

std::string WeatherSession::registry_text() const
{
    return TestFolders::read_file(m_folders->registry() + "/HKEY_CURRENT_USER.reg");
}
