// The fetcher in a process that has run out of file descriptors: a transfer that cannot open
// its socket and a forecast file that cannot be written are logged as what they are, the log
// itself goes on (nothing switches it off and on again, which would empty it), and the forecast
// file of the fetch before is kept.

#include "fetcher/Forecast.h"
#include "tests/fetcher/FetcherTesting.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CityCodes.h"
#include "tests/support/ForecastFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace {

std::string fixture(const std::string& name)
{
    return TestFolders::read_file(std::string(WEATHER_TEST_DATA) + "/fetcher/" + name);
}

struct Case {
    const char* mode;
    // The log line of the failure, and a part of the line that tells the user.
    const char* logged;
    const char* told;
};

TEST(OutOfDescriptors, TheFailureSaysSoAndTheForecastBeforeIsKept)
{
    const Case cases[] = {
        { "socket", "curl error 7: no socket for the connection: out of file descriptors (",
            "/forecastrss?p=SZXX0033&u=c: no socket for the connection: out of file descriptors (" },
        { "file", "save_forecast city_code = SZXX0033 failed: out of file descriptors (",
            "Nimbor: no forecast for SZXX0033: its file in downloads could not be written; " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TestFolders folders("fetch_without_descriptors");
        LoopbackServer server;
        // The first fetch gets a feed of -2 degrees, every later one a feed of -20.
        std::atomic<int> served { 0 };
        server.Get("/forecastrss", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(fixture(served++ == 0 ? "feed_three_days.xml" : "feed_minus_twenty.xml"), "text/xml");
        });
        reg_set_dword(MAKER_KEY, u"Log", 1);
        reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8(server.base()));
        std::string program = folders.install_program(FETCH_WITHOUT_DESCRIPTORS);
        std::string temp = folders.root() + "/child-tmp";
        std::filesystem::create_directories(temp);

        ChildProcess child(program, { c.mode, "SZXX0033" }, environment_with_temp(temp));
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.wait(std::chrono::seconds(30))) << "a fetch did not end";
        EXPECT_EQ(child.exit_code(), 0) << "a fetch did not end";

        std::string log = TestFolders::read_utf16_file(temp + "/fetch_without_descriptors.txt");
        // The whole run's log: the first fetch's lines are still there.
        EXPECT_NE(log.find("Wloader constructor\n"), std::string::npos) << log;
        size_t second = log.find("fetch_without_descriptors: the second fetch\n");
        ASSERT_NE(second, std::string::npos) << log;
        std::string after = log.substr(second);
        EXPECT_NE(after.find(c.logged), std::string::npos) << after;
        // What the user is told, on a line of its own.
        size_t told = after.find("Nimbor: no forecast for SZXX0033");
        ASSERT_NE(told, std::string::npos) << after;
        EXPECT_NE(after.substr(told, after.find('\n', told) - told).find(c.told), std::string::npos) << after;
        EXPECT_EQ(after.find("Couldn't connect"), std::string::npos) << after;

        EXPECT_EQ(forecast_file_of(u"SZXX0033").temp, -2) << "the forecast file of the first fetch stays";
        EXPECT_EQ(entry_names(folders.app() + "/downloads"), std::vector<std::string> { "_SZXX0033.xml" });
    }
}

}
