// The feedgate program itself, started as a real process from the program folder.

#include "tests/gateway/LoopbackUpstream.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

const std::string feedgate = std::string(WEATHER_APP_DIR) + "/feedgate";

class Program : public ChildProcess {
public:
    explicit Program(const std::vector<std::string>& arguments)
        : ChildProcess(feedgate, arguments, {}, Output::Captured)
    {
        EXPECT_TRUE(started());
    }

    // Reads standard error until `text` shows up or `seconds` pass.
    bool wait_for_error_text(const std::string& text, int seconds = 10)
    {
        return ChildProcess::wait_for_error_text(text, std::chrono::seconds(seconds));
    }
};

TEST(FeedgateProgram, HelpExplainsEveryOption)
{
    Program help({ "--help" });
    ASSERT_EQ(help.finish(), 0);
    for (const char* option : { "--listen", "--places", "--upstream", "--cache", "--upstream-per-minute", "--help", "--version", "127.0.0.1:8740", "Open-Meteo.com" })
        EXPECT_NE(help.output().find(option), std::string::npos) << option;

    Program wrong({ "--listen", "somewhere" });
    EXPECT_EQ(wrong.finish(), 2);
    EXPECT_NE(wrong.error().find("--listen"), std::string::npos) << wrong.error();
    Program unknown({ "--bogus" });
    EXPECT_EQ(unknown.finish(), 2);
    Program no_table({ "--places", "/nonexistent/places.tsv", "--listen", "127.0.0.1:0" });
    EXPECT_EQ(no_table.finish(), 1);
    EXPECT_NE(no_table.error().find("/nonexistent/places.tsv"), std::string::npos) << no_table.error();
}

TEST(FeedgateProgram, ServesLogsAndEndsCleanlyOnSigterm)
{
    TestFolders folders("feedgate");
    LoopbackUpstream upstream;
    upstream.answer("28.6519", 200, recorded("delhi_unixtime.json"));
    Program gate({ "--listen", "127.0.0.1:0", "--places", std::string(WEATHER_TEST_DATA) + "/gateway/places.tsv",
        "--upstream", upstream.base(), "--cache", folders.root() + "/cache" });
    ASSERT_TRUE(gate.wait_for_error_text("listening on 127.0.0.1:")) << gate.error();
    ASSERT_TRUE(gate.wait_for_error_text("\n")) << gate.error();
    std::string after = gate.error().substr(gate.error().find("listening on 127.0.0.1:") + 23);
    int port = std::stoi(after);

    httplib::Client client("127.0.0.1", port);
    auto result = client.Get("/forecastrss?p=INXX0096&u=c");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_NE(result->body.find("date=\"Fri, 18 Dec 2026 2:45 pm IST\""), std::string::npos) << result->body;
    EXPECT_TRUE(gate.wait_for_error_text("\"GET /forecastrss?p=INXX0096&u=c HTTP/1.1\" 200 ")) << gate.error();

    gate.signal(SIGTERM);
    EXPECT_EQ(gate.finish(), 0) << gate.error();
    EXPECT_EQ(upstream.calls(), 1);
}

}
