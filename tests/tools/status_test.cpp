// weather-status as a status bar runs it: from a program folder of the test's own, with a
// recorded forecast of the Top city and the registry values Nimbor publishes for it, in three
// languages, and with no data. A stand-in Nimbor notes each start, so that asking for a fresh
// forecast is seen and no fetch ever leaves the test.

#include "tests/support/ChildProcess.h"
#include "tests/support/StandInNimbor.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mqueue.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The recorded forecast file's Create date, and a date `minutes` ago in the same form.
const std::string RECORDED_DATE = "2026 12 18 14 07 05.000000";

std::string date_minutes_ago(int minutes)
{
    std::time_t then = std::time(nullptr) - minutes * 60;
    std::tm local {};
    localtime_r(&then, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y %m %d %H %M %S.000000", &local);
    return text;
}

class StatusCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORLEK_QUEUE_NAME", m_queue.c_str(), 1);
        m_program = m_folders.install_program(std::string(WEATHER_APP_DIR) + "/weather-status");
        for (const auto& entry : fs::directory_iterator(WEATHER_APP_DIR)) {
            if (entry.path().extension() == ".lng")
                fs::copy_file(entry.path(), m_folders.app() + "/" + entry.path().filename().string());
        }
        fs::create_directories(m_folders.app() + "/downloads");
        std::string nimbor = m_folders.app() + "/Nimbor";
        TestFolders::write_file(nimbor, "#!/bin/sh\necho \"started with $# arguments\" >> \"$(dirname \"$0\")/starts\"\n");
        chmod(nimbor.c_str(), 0755);
        TestFolders::write_file(m_folders.app() + "/settings.xml",
            "<Locations><Item city=\"London\" city_code=\"GBEN1363\"/><Item city=\"Paris\" city_code=\"FR110199\"/></Locations>");
        set_registry("");
    }
    void TearDown() override
    {
        mq_unlink(m_queue.c_str());
        unsetenv("ORLEK_QUEUE_NAME");
    }

    // The registry as Weather and Nimbor leave it for the Top city `top` (none when empty),
    // with the user's language.
    void set_registry(const std::string& top, const std::string& language = "english", const std::string& temperature = "+16°",
        int condition = 26)
    {
        std::string values = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\ORLEK\\Weather]\n\"Language\"=\"" + language + "\"\n"
            + "\"Degree\"=dword:00000001\n\"Top\"=\"" + top + "\"\n";
        if (!top.empty()) {
            char code[16];
            std::snprintf(code, sizeof code, "%08x", static_cast<unsigned>(condition));
            values += "\"TopCode\"=dword:" + std::string(code) + "\n\"TopTemp\"=\"" + temperature + "\"\n";
        }
        TestFolders::write_file(m_folders.registry() + "/HKEY_CURRENT_USER.reg", values);
    }
    // The recorded forecast of London, made `minutes` ago (or on its recorded date).
    void write_forecast(std::optional<int> minutes)
    {
        std::string text = TestFolders::read_file(std::string(WEATHER_TEST_DATA) + "/tools/_GBEN1363.xml");
        ASSERT_NE(text.find(RECORDED_DATE), std::string::npos);
        if (minutes)
            text.replace(text.find(RECORDED_DATE), RECORDED_DATE.size(), date_minutes_ago(*minutes));
        TestFolders::write_file(m_folders.app() + "/downloads/_GBEN1363.xml", text);
    }

    struct Run {
        int code { -1 };
        std::string output;
        std::string error;
        std::chrono::milliseconds took {};
    };
    Run status(const std::vector<std::string>& arguments)
    {
        auto start = std::chrono::steady_clock::now();
        ChildProcess child(m_program, arguments, {}, ChildProcess::Output::Captured);
        EXPECT_TRUE(child.started());
        Run run;
        run.code = child.finish(std::chrono::seconds(10));
        run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        run.output = child.output();
        run.error = child.error();
        return run;
    }
    json status_json()
    {
        Run run = status({ "--json" });
        EXPECT_EQ(run.code, 0) << run.error;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        return json::parse(run.output, nullptr, false);
    }

    // The codes waiting in the request queue.
    std::vector<std::string> messages() const { return queued_messages(m_queue); }
    // The stand-in's notes once it has started `count` times (it runs in the background).
    std::string starts(size_t count) const { return lines_once_written(m_folders.app() + "/starts", count); }

    TestFolders m_folders { "weather-status" };
    std::string m_queue = "/weather-test-status-" + std::to_string(getpid());
    std::string m_program;
};

TEST_F(StatusCommand, AFreshForecastIsTheCityTemperatureAndConditionInTheUsersLanguage)
{
    struct Case {
        const char* language;
        std::string text;
        std::string first_day; // the tooltip's line of the first forecast day ends so
        std::string update;    // and its second line starts so
    } cases[] = {
        { "english", "London +16° Cloudy", ": +18° / +9°, Cloudy", "Last update: " },
        { "german", "London +16° Bewölkt", ": +18° / +9°, Bewölkt", "Letzte Aktualisierung: " },
        { "russian", "London +16° Облачно", ": +18° / +9°, Облачно", "Обновлено: " },
    };
    write_forecast(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        set_registry("GBEN1363", c.language);
        json line = status_json();
        ASSERT_TRUE(line.is_object()) << line;
        EXPECT_EQ(line["text"], c.text);
        EXPECT_EQ(line["class"], json::array({ "code26" }));
        // 16 °C on the scale from -30 to +45.
        EXPECT_EQ(line["percentage"], 61);
        std::string tooltip = line["tooltip"];
        std::vector<std::string> lines;
        for (size_t at = 0, end; at <= tooltip.size(); at = end + 1) {
            end = std::min(tooltip.find('\n', at), tooltip.size());
            lines.push_back(tooltip.substr(at, end - at));
        }
        ASSERT_EQ(lines.size(), 5u) << tooltip; // the city, the update, three days
        EXPECT_EQ(lines[0], c.text.substr(0, 6) + ": " + c.text.substr(c.text.rfind(' ') + 1) + ", +16°");
        EXPECT_EQ(lines[1].rfind(c.update, 0), 0u) << lines[1] << " in " << tooltip;
        EXPECT_TRUE(lines[2].ends_with(c.first_day)) << lines[2];

        Run plain = status({});
        EXPECT_EQ(plain.output, c.text + "\n");
    }
    // A forecast of five minutes is not asked for again.
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(fs::exists(m_folders.app() + "/starts"));
}

TEST_F(StatusCommand, AnOldForecastIsShownMarkedStaleAndAskedForWithoutWaiting)
{
    write_forecast(std::nullopt);
    set_registry("GBEN1363", "english");
    json line = status_json();
    EXPECT_EQ(line["text"], "London +16° Cloudy");
    EXPECT_EQ(line["class"], json::array({ "code26", "stale" }));
    EXPECT_EQ(starts(1), "started with 0 arguments\n");
    EXPECT_EQ(messages(), std::vector<std::string> { std::string("GBEN1363\0", 9) });

    // With the queue full (its ten places taken, Nimbor never came to read them) the answer
    // still comes at once; the request gives up after the queue's time-out of a second.
    for (int i = 0; i < 10; ++i)
        status({});
    const std::string start = "started with 0 arguments\n";
    EXPECT_EQ(starts(11).size(), 11 * start.size());
    Run run = status({});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.output, "London +16° Cloudy\n");
    EXPECT_LT(run.took, std::chrono::milliseconds(3000));
    EXPECT_EQ(messages().size(), 10u);
    // A code that found no room starts no Nimbor.
    EXPECT_EQ(starts(12).size(), 11 * start.size());
}

TEST_F(StatusCommand, WithoutDataItSaysSoAndWhy)
{
    struct Case {
        const char* name;
        std::string top;
        std::string language;
        bool forecast;
        std::string plain;
        std::string tooltip;
        bool asks;
    } cases[] = {
        { "no city", "", "english", false, "No data: there is no city in Weather's list", "there is no city in Weather's list", false },
        { "not fetched", "GBEN1363", "english", false, "No data: the forecast has not been fetched yet",
            "the forecast has not been fetched yet", true },
        { "not fetched, german", "GBEN1363", "german", false, "Keine Daten: die Vorhersage wurde noch nicht abgerufen",
            "die Vorhersage wurde noch nicht abgerufen", true },
        { "no current weather", "GBEN1363", "english", true, "No data: the last forecast has no current weather",
            "the last forecast has no current weather", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_folders.app() + "/starts");
        fs::remove(m_folders.app() + "/downloads/_GBEN1363.xml");
        mq_unlink(m_queue.c_str());
        if (c.forecast)
            write_forecast(5);
        set_registry(c.top, c.language, "");
        Run run = status({});
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.output, c.plain + "\n");
        json line = status_json();
        EXPECT_EQ(line["text"], c.plain.substr(0, c.plain.find(':')));
        EXPECT_EQ(line["tooltip"], c.tooltip);
        EXPECT_EQ(line["class"], json::array({ "no-data" }));
        EXPECT_EQ(line["percentage"], 0);
        if (c.asks)
            EXPECT_EQ(messages().front(), std::string("GBEN1363\0", 9));
        else
            EXPECT_TRUE(messages().empty());
    }
}

TEST_F(StatusCommand, TheFormatFillsItsFieldsAndRefusesUnknownOnes)
{
    write_forecast(5);
    set_registry("GBEN1363", "english");
    Run run = status({ "--format", "{city}|{temp}|{condition}|{code}|{high}|{low}|{age} min" });
    EXPECT_EQ(run.code, 0) << run.error;
    EXPECT_EQ(run.output, "London|+16°|Cloudy|26|+18°|+9°|5 min\n");

    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>> {
             { "--format", "{town}" }, { "--format" }, { "--json", "--format", "{city}" }, { "--xml" } }) {
        Run refused = status(wrong);
        EXPECT_EQ(refused.code, 2);
        EXPECT_EQ(refused.output, "");
        EXPECT_NE(refused.error.find("usage: weather-status"), std::string::npos) << refused.error;
    }
}

}
