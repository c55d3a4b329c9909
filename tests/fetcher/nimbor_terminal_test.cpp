// What `Nimbor top` tells a person at a terminal when no forecast comes: one line on standard
// error that says what failed and where to look, with exit code 0 as ever. A script that runs
// `Nimbor top` with standard error in a pipe or a file gets the same line; the log has it too.

#include "tests/fetcher/FetcherTesting.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

namespace {

// Counts newline characters, not pieces of text: "a\n" gives 1, but "a" without its newline gives
// 0. An expected count of 1 therefore also fails when the message is left unterminated.
size_t line_count(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// SetUp leaves a state in which only the server's answer is at fault: logging on, a usable Top and
// a 502 for each feed request. FeedServer is not set there, so a test has to set it before it
// starts the program.
class NimborAtTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        reg_set_dword(MAKER_KEY, u"Log", 1);
        reg_set_string(APPLICATION_KEY, u"Top", u"GBEN1363");
        m_program = m_folders.install_program(NIMBOR_PROGRAM);
        m_temp = m_folders.root() + "/nimbor-tmp";
        std::filesystem::create_directories(m_temp);
        m_server.Get("/forecastrss", [](const httplib::Request&, httplib::Response& response) {
            response.status = 502;
            response.set_content("the upstream fails\n", "text/plain");
        });
    }
    // Reads from the folder that the tests hand to the child through
    // environment_with_temp(m_temp); a child started with another temp folder would not show up
    // here.
    std::string nimbor_log() const { return TestFolders::read_utf16_file(m_temp + "/Nimbor.txt"); }

    // Declared before the server, so it is constructed first and destroyed last.
    TestFolders m_folders { "NimborTerminal" };
    LoopbackServer m_server;
    std::string m_program;
    std::string m_temp;
};

TEST_F(NimborAtTerminal, AFailedFetchIsOneLineThatSaysWhatFailedAndWhereToLook)
{
    // Kept in a variable because the port is chosen at run time and the expected message must
    // repeat it: with port 40001, both FeedServer and the text looked for carry 40001.
    std::string refused = "http://127.0.0.1:" + std::to_string(closed_port());
    struct Case {
        const char* name;
        std::string feed_server; // empty: no value
        std::string top;
        std::vector<std::string> told;
        // Rows that leave this out get the default, the prefix of the line itself. The malformed
        // row instead asks for a separate log entry that quotes the rejected value.
        std::string logged { "Nimbor: " }; // the log is emptied at every start
    } cases[] = {
        { "refused", refused, "GBEN1363", { "no forecast for GBEN1363 from " + refused + "/forecastrss?p=GBEN1363&u=c: ", "connect", "says more" } },
        { "bad gateway", m_server.base(), "GBEN1363", { "the server answered \"HTTP/1.1 502 Bad Gateway\"", "Nimbor.txt says more" } },
        { "unknown host", "http://no-such-host.invalid", "GBEN1363", { "from http://no-such-host.invalid/forecastrss", "resolve" } },
        { "malformed", "ftp://127.0.0.1", "GBEN1363", { "the registry string FeedServer", "is malformed" },
            "\"FeedServer\" is malformed: \"ftp://127.0.0.1\"" },
        { "no top", m_server.base(), "", { "the registry string Top", "nothing to fetch" } },
        { "top no code", m_server.base(), "../../x", { "Top holds \"../../x\", which is no city code" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are written in every round, before the child starts, so no case inherits a
        // setting from the one before it.
        reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8(c.feed_server));
        reg_set_string(APPLICATION_KEY, u"Top", from_utf8(c.top));
        // With a terminal attached the message is read from output(); the captured run further
        // down finds it in error().
        ChildProcess nimbor(m_program, { "top" }, environment_with_temp(m_temp), ChildProcess::Output::Terminal);
        ASSERT_TRUE(nimbor.started());
        EXPECT_EQ(nimbor.finish(std::chrono::seconds(15)), 0);
        const std::string& text = nimbor.output();
        EXPECT_EQ(line_count(text), 1u) << text;
        // rfind with position 0 can match only at the very start, so this is a "starts with"
        // check: nothing may be printed ahead of the prefix.
        EXPECT_EQ(text.rfind("Nimbor: ", 0), 0u) << text;
        for (const std::string& part : c.told)
            EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
        EXPECT_FALSE(std::filesystem::exists(m_folders.app() + "/downloads/_GBEN1363.xml"));
        EXPECT_NE(nimbor_log().find(c.logged), std::string::npos) << nimbor_log();
    }
}

// The line names the command a person has: the build's own reg where the program runs from the
// build tree (build/tools beside build/app), the installed weather-reg elsewhere.
TEST_F(NimborAtTerminal, TheLineNamesTheRegistryCommandThePersonHas)
{
    // Turns off the log that SetUp turned on, so the hint is checked with logging disabled.
    reg_set_dword(MAKER_KEY, u"Log", 0);
    reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8(m_server.base()));
    // An empty Top brings up the message about a missing city, the one that carries the command
    // for setting it.
    reg_set_string(APPLICATION_KEY, u"Top", u"");
    // A sibling of the program folder: for a program folder /x/app this gives /x/tools.
    const std::string tools = std::filesystem::path(m_folders.app()).parent_path().string() + "/tools";
    struct Case {
        const char* name;
        bool build_tree;
        std::string command;
    } cases[] = {
        { "installed", false, "(weather-reg set 'HKEY_CURRENT_USER\\Software\\ORLEK\\Weather' Top sz CODE" },
        { "build tree", true, "(" + tools + "/reg set 'HKEY_CURRENT_USER\\Software\\ORLEK\\Weather' Top sz CODE" },
    };
    // The order of the cases matters: the second creates the tools folder and nothing removes it,
    // so the installed case has to run first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.build_tree) {
            std::filesystem::create_directories(tools);
            // A stub is enough, as the test only compares the path printed in the message. The
            // opening parenthesis in the expected text pins where the command begins.
            TestFolders::write_file(tools + "/reg", "#!/bin/sh\n");
        }
        ChildProcess nimbor(m_program, { "top" }, environment_with_temp(m_temp), ChildProcess::Output::Terminal);
        ASSERT_TRUE(nimbor.started());
        EXPECT_EQ(nimbor.finish(std::chrono::seconds(15)), 0);
        EXPECT_NE(nimbor.output().find(c.command), std::string::npos) << nimbor.output();
    }
}

// Top and the 502 answer come from SetUp. Capturing keeps the two streams apart, so the test can
// require the line on standard error and nothing at all on standard output.
TEST_F(NimborAtTerminal, WithoutATerminalTopModeSaysItOnStandardErrorAndTheLogHasTheLine)
{
    reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8(m_server.base()));
    ChildProcess nimbor(m_program, { "top" }, environment_with_temp(m_temp), ChildProcess::Output::Captured);
    ASSERT_TRUE(nimbor.started());
    EXPECT_EQ(nimbor.finish(), 0);
    EXPECT_EQ(line_count(nimbor.error()), 1u) << nimbor.error();
    EXPECT_EQ(nimbor.error().rfind("Nimbor: no forecast for GBEN1363 from " + m_server.base(), 0), 0u) << nimbor.error();
    EXPECT_NE(nimbor.error().find("HTTP/1.1 502 Bad Gateway"), std::string::npos) << nimbor.error();
    EXPECT_EQ(nimbor.output(), "");
    EXPECT_NE(nimbor_log().find("Nimbor: no forecast for GBEN1363 from " + m_server.base()), std::string::npos) << nimbor_log();
}

}
