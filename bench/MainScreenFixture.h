#pragma once
// What the benchmarks of the main screen share: a program folder of their own with cities
// whose forecasts are fresh (so nothing is fetched), the main screen built on it as the splash
// leaves it, and the helpers that time the built Weather as a process (its log, its CPU time).
// Header only: each benchmark program includes it once.

#include "fetcher/Forecast.h"
#include "runtime/LanguageTable.h"
#include "runtime/Paths.h"
#include "runtime/Registry.h"
#include "screens/FormMain.h"
#include "screens/ProgramNodeTypes.h"
#include "shell/Application.h"
#include "shell/GameBase.h"
#include "shell/ScreenSettings.h"
#include "skin/Properties.h"
#include "weather/WeatherSettings.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <mqueue.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench_fixture {

// A city of the bench's list: its record and the condition of its first forecast day (the
// next days count on from it).
struct BenchCity {
    std::string code;
    std::string name;
    int temperature;
    int condition;
    int first_day_condition;
};

// The program folder, registry, temp, runtime folder and queue of the bench's own, made in a
// fresh folder under the temp folder and removed with the object. The copy of Weather in it is
// the program path, so the screens find the skins, the languages and the forecasts there.
class BenchFolders {
public:
    // `companion`: the companion product counts as installed, so that ten real cities fit.
    BenchFolders(const std::string& name, const std::vector<BenchCity>& cities, bool companion)
    {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()))
            m_root = pattern;
        m_app = m_root + "/app";
        for (const char* folder : { "/app/downloads", "/registry", "/tmp", "/run" })
            fs::create_directories(m_root + folder);
        setenv("ORLEK_REGISTRY", (m_root + "/registry").c_str(), 1);
        setenv("TMPDIR", (m_root + "/tmp").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("ORLEK_QUEUE_NAME", ("/" + name + "-" + std::to_string(getpid())).c_str(), 1);
        // No bench reaches the desktop's session bus; one that wants a bus makes its own.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        const std::string built = WEATHER_APP_DIR;
        for (const char* file : { "Weather", "Nimbor", "codes.dat" })
            fs::copy_file(built + "/" + file, m_app + "/" + file);
        for (const auto& entry : fs::directory_iterator(built)) {
            if (entry.path().extension() == ".lng")
                fs::copy_file(entry.path(), m_app + "/" + entry.path().filename().string());
        }
        fs::copy(built + "/skins", m_app + "/skins", fs::copy_options::recursive);
        override_app_path_for_testing(from_utf8(m_app + "/Weather"));
        if (companion)
            reg_set_string(u"HKEY_LOCAL_MACHINE\\Software\\Apps\\ORLEK Tessaly", u"InstallDir", u"/opt/tessaly");
        // Nothing is stale, and a fetch that starts all the same reaches no real server.
        reg_set_string(u"HKEY_CURRENT_USER\\Software\\ORLEK\\Weather", u"FeedServer", u"http://127.0.0.1:1");

        std::ofstream settings(m_app + "/settings.xml");
        settings << "<?xml version=\"1.0\"?>\n<Locations>\n";
        DateTime now = DateTime::now();
        for (const BenchCity& bench_city : cities) {
            settings << "  <Item city=\"" << bench_city.name << "\" city_code=\"" << bench_city.code << "\"/>\n";
            City city;
            city.city = from_utf8(bench_city.name);
            city.city_code = *CityCode::from_utf8(bench_city.code);
            city.request_date = DateTime(now.ticks() - 10 * DateTime::TICKS_PER_MINUTE);
            city.temp = bench_city.temperature;
            city.code = bench_city.condition;
            for (int d = 0; d < 5; ++d) {
                ForecastDay day;
                day.date = DateTime(now.ticks() + int64_t(d) * 24 * DateTime::TICKS_PER_HOUR);
                day.high = city.temp + d;
                day.low = city.temp - 5 + d;
                day.code = (bench_city.first_day_condition + d) % 48;
                city.days.push_back(day);
            }
            save_forecast(city);
        }
        settings << "</Locations>\n";
    }
    ~BenchFolders()
    {
        mq_unlink(getenv("ORLEK_QUEUE_NAME"));
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    BenchFolders(const BenchFolders&) = delete;
    BenchFolders& operator=(const BenchFolders&) = delete;

    const std::string& app() const { return m_app; }
    const std::string& root() const { return m_root; }
    std::string log_file() const { return m_root + "/tmp/Weather.txt"; }

private:
    std::string m_root;
    std::string m_app;
};

// The main screen as the splash leaves it, on the shipped skin at 192 dpi.
struct MainScreen {
    MainScreen(int width, int height)
    {
        ScreenSettings& screen = screen_settings();
        screen.width = width;
        screen.height = height;
        screen.dpi = 192;
        application = std::make_unique<tavlo::Application>(u"Weather");
        application->use_window(false);
        application->set_input_exclusive(false);
        application->use_display(0);
        register_program_node_types();
        load_language(properties, u"Weather");
        properties.load_skin(u"%app_path%/skins/bin/default.skin", application->screen_rect());
        settings = std::make_unique<WeatherSettings>();
        main = std::make_unique<FormMain>(properties);
        application->set_listener(main.get());
        application->push_screen(&main->root(), ScreenLayer::Full, ScreenChange::Instant);
        for (int i = 0; i < 5; ++i)
            application->window().frame();
    }
    ~MainScreen()
    {
        main.reset();
        settings.reset();
        unregister_program_node_types();
        application.reset();
    }
    std::unique_ptr<tavlo::Application> application;
    Properties properties;
    std::unique_ptr<WeatherSettings> settings;
    std::unique_ptr<FormMain> main;
};

// Whether the log file (UTF-16 text) holds `text`, an ASCII line of the program's.
inline bool log_holds(const std::string& path, const char* text)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string narrow;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        narrow += bytes[i];
    return narrow.find(text) != std::string::npos;
}

// The CPU time a process has used, user and system, in seconds.
inline double process_cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12)
            ticks += atof(field.c_str());
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}
