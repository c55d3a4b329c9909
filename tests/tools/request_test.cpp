// build/tools/request as a person uses it: each code reaches the request queue as the 9-byte
// message Weather writes, and the program folder's Nimbor is started without a command line.
// A stand-in Nimbor notes how it was started, so the test sees exactly that and nothing else.

#include "tests/support/ChildProcess.h"
#include "tests/support/StandInNimbor.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <mqueue.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

class RequestTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORLEK_QUEUE_NAME", m_queue.c_str(), 1);
        // Counts its starts and their arguments, one line per start.
        std::string nimbor = m_folders.app() + "/Nimbor";
        TestFolders::write_file(nimbor, "#!/bin/sh\necho \"started with $# arguments\" >> \"$(dirname \"$0\")/starts\"\n");
        chmod(nimbor.c_str(), 0755);
    }
    void TearDown() override
    {
        mq_unlink(m_queue.c_str());
        unsetenv("ORLEK_QUEUE_NAME");
    }
    int request(const std::vector<std::string>& arguments, std::string* error = nullptr)
    {
        std::vector<std::string> with { "--app", m_folders.app() };
        with.insert(with.end(), arguments.begin(), arguments.end());
        ChildProcess child(std::string(WEATHER_TOOLS_DIR) + "/request", with, {}, ChildProcess::Output::Captured);
        EXPECT_TRUE(child.started());
        int code = child.finish();
        if (error)
            *error = child.error();
        return code;
    }
    // The messages waiting in the queue, each as the bytes it holds.
    std::vector<std::string> messages() const { return queued_messages(m_queue); }
    // The stand-in's notes once it has been started `count` times (it runs in the background).
    std::string starts(size_t count) const { return lines_once_written(m_folders.app() + "/starts", count); }

    TestFolders m_folders { "request" };
    std::string m_queue = "/weather-test-request-" + std::to_string(getpid());
};

TEST_F(RequestTool, EachCodeIsANineByteMessageAndNimborStartsWithoutACommandLine)
{
    EXPECT_EQ(request({ "--no-wait", "GBEN1363", "SZXX0033" }), 0);
    EXPECT_EQ(messages(), (std::vector<std::string> { std::string("GBEN1363\0", 9), std::string("SZXX0033\0", 9) }));
    EXPECT_EQ(starts(2), "started with 0 arguments\nstarted with 0 arguments\n");
}

TEST_F(RequestTool, AnythingButCodesIsRefusedBeforeAnythingIsWritten)
{
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>> {
             { "GBEN1363", "GBEN136" }, { "GBEN1363", "../../x1" }, { "GBEN1363", "GBEN1363X" }, { "GBEN13é3" }, {} }) {
        std::string error;
        EXPECT_EQ(request(arguments, &error), 2) << error;
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(std::filesystem::exists(m_folders.app() + "/starts"));
}

TEST_F(RequestTool, AProgramFolderWithoutNimborIsSaidAndNothingWritten)
{
    std::filesystem::remove(m_folders.app() + "/Nimbor");
    std::string error;
    EXPECT_EQ(request({ "GBEN1363" }, &error), 1);
    EXPECT_NE(error.find("there is no program " + m_folders.app() + "/Nimbor"), std::string::npos) << error;
    EXPECT_TRUE(messages().empty());
}

TEST_F(RequestTool, ItWaitsForEachOutcomeAndSaysIt)
{
    // A stand-in that, like Nimbor, writes London's forecast file and a failure record for
    // Sion (the server answered 502), a little after it was started. Weather's own failure
    // record of an earlier try is already there and is not taken for this one's.
    std::string downloads = m_folders.app() + "/downloads";
    std::filesystem::create_directories(downloads);
    TestFolders::write_file(downloads + "/_SZXX0033.failed", "<Failure reason=\"no-connection\" status=\"0\"/>\n");
    TestFolders::write_file(m_folders.app() + "/Nimbor",
        "#!/bin/sh\ncd \"$(dirname \"$0\")/downloads\"\nsleep 0.3\n"
        "echo '<Main/>' > .new$$ && mv .new$$ _GBEN1363.xml\n"
        "echo '<Failure reason=\"server-error\" status=\"502\"/>' > .new$$ && mv .new$$ _SZXX0033.failed\n");
    chmod((m_folders.app() + "/Nimbor").c_str(), 0755);
    std::string error;
    std::string output;
    {
        std::vector<std::string> with { "--app", m_folders.app(), "GBEN1363", "SZXX0033" };
        ChildProcess child(std::string(WEATHER_TOOLS_DIR) + "/request", with, {}, ChildProcess::Output::Captured);
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.finish(), 1) << "one fetch failed";
        error = child.error();
        output = child.output();
    }
    EXPECT_NE(output.find("request: GBEN1363: written " + downloads + "/_GBEN1363.xml\n"), std::string::npos) << output;
    EXPECT_EQ(error, "request: SZXX0033 failed: the feed server answered with an error (HTTP 502)\n");

    // Every forecast written: exit 0.
    TestFolders::write_file(m_folders.app() + "/Nimbor",
        "#!/bin/sh\ncd \"$(dirname \"$0\")/downloads\"\nsleep 0.1\necho '<Main/>' > .new$$ && mv .new$$ _GBEN1363.xml\n");
    EXPECT_EQ(request({ "GBEN1363" }, &error), 0) << error;

    // No outcome at all within the wait: said, and exit 1.
    TestFolders::write_file(m_folders.app() + "/Nimbor", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(request({ "--wait", "1", "GBEN1363" }, &error), 1);
    EXPECT_NE(error.find("request: GBEN1363: no outcome within 1 s"), std::string::npos) << error;
}

}

// Started from a terminal, Nimbor gets a session of its own, without a controlling terminal:
// closing the terminal hangs up the session it belongs to, which used to end a fetch midway.
TEST_F(RequestTool, NimborStartedFromATerminalHasASessionOfItsOwn)
{
    std::string nimbor = m_folders.app() + "/Nimbor";
    // Fields 1, 6 and 7 of /proc/PID/stat: the process, its session and its controlling terminal.
    TestFolders::write_file(nimbor, "#!/bin/sh\nread -r pid comm state ppid group session tty rest < /proc/$$/stat\n"
                                    "echo \"$pid $session $tty\" > \"$(dirname \"$0\")/session.tmp\"\n"
                                    "mv \"$(dirname \"$0\")/session.tmp\" \"$(dirname \"$0\")/session\"\n");
    chmod(nimbor.c_str(), 0755);
    // The stand-in writes no forecast: request does not wait for an outcome it will not get.
    ChildProcess child(std::string(WEATHER_TOOLS_DIR) + "/request", { "--no-wait", "--app", m_folders.app(), "GBEN1363" }, {},
        ChildProcess::Output::Terminal);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.finish(std::chrono::seconds(10)), 0) << child.output();
    std::string recorded;
    for (int i = 0; i < 500 && (recorded = TestFolders::read_file(m_folders.app() + "/session")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    long pid = -1, session = -1, tty = -1;
    ASSERT_EQ(std::sscanf(recorded.c_str(), "%ld %ld %ld", &pid, &session, &tty), 3) << recorded;
    EXPECT_EQ(session, pid) << "Nimbor leads a session of its own";
    EXPECT_EQ(tty, 0) << "and has no controlling terminal";
}
