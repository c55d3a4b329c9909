// Nimbor's entry and loop: both modes, the single running copy, the end after an idle spell,
// the stop message, and the hand-over on the way out that lets no written code go unread.
// The loop runs in this process where that is enough, and as real processes (the built
// Nimbor, or nimbor_under_test with a short idle spell) where copies meet.

#include "fetcher/Nimbor.h"
#include "fetcher/StopMessage.h"
#include "platform/MessageLoop.h"
#include "platform/NamedMutex.h"
#include "runtime/Log.h"
#include "runtime/Registry.h"
#include "runtime/RequestQueue.h"
#include "tests/fetcher/FetcherTesting.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <arpa/inet.h>
#include <mqueue.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A child process with the test's environment plus a temp folder of its own, so that every
// copy writes its own log (starting a log empties the file).
class Child : public ChildProcess {
public:
    Child(const std::string& program, const std::vector<std::string>& arguments, const std::string& temp_folder)
        : ChildProcess(program, arguments, environment_for(temp_folder))
        , m_log(temp_folder + "/" + std::filesystem::path(program).filename().string() + ".txt")
    {
    }

    // Waits for the end; false when the child still runs after `limit`.
    bool wait(std::chrono::milliseconds limit = 10000ms) { return ChildProcess::wait(limit); }
    std::chrono::milliseconds lifetime() const { return std::chrono::duration_cast<std::chrono::milliseconds>(ended_at() - started_at()); }
    std::string log() const { return TestFolders::read_utf16_file(m_log); }

    // Waits until the child's log holds `part`.
    bool wait_for_log(const std::string& part, std::chrono::milliseconds limit = 5000ms) const
    {
        auto deadline = Clock::now() + limit;
        while (log().find(part) == std::string::npos) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

private:
    static std::vector<std::string> environment_for(const std::string& temp_folder)
    {
        std::filesystem::create_directories(temp_folder);
        return environment_with_temp(temp_folder);
    }

    std::string m_log;
};

class NimborTest : public ::testing::Test {
protected:
    NimborTest() : m_folders("Nimbor") { }

    void SetUp() override
    {
        reg_set_string(APPLICATION_KEY, u"FeedServer", widen("http://127.0.0.1:" + std::to_string(closed_port())));
        enable_log();
    }

    long waiting_codes()
    {
        mq_attr attributes {};
        mqd_t queue = mq_open(m_queue.name().c_str(), O_RDONLY);
        if (queue == static_cast<mqd_t>(-1))
            return 0;
        mq_getattr(queue, &attributes);
        mq_close(queue);
        return attributes.mq_curmsgs;
    }

    // This process's own log (Nimbor running in it writes here).
    std::string own_log()
    {
        get_log().flush();
        return TestFolders::read_utf16_file(m_folders.temp() + "/Nimbor.txt");
    }

    std::string child_temp(const std::string& name) const { return m_folders.root() + "/" + name; }

    TestFolders m_folders;
    TestRequestQueue m_queue { "nimbor" };
};

}

TEST_F(NimborTest, QueueModeServesWaitingCodesOnePerTurnThenEndsWhenIdle)
{
    write_code(u"FIRST001");
    write_code(u"SECOND02");
    EXPECT_EQ(Nimbor(200).run(u""), 0);
    EXPECT_EQ(waiting_codes(), 0);

    std::string log = own_log();
    size_t entry = log.find("WinMain start\n");
    size_t mode = log.find("WinMain 3\n");
    size_t loader = log.find("Wloader constructor\n");
    size_t end = log.find("create read_queue end true\n");
    size_t first = log.find("before get_weather for FIRST001\n");
    size_t second = log.find("before get_weather for SECOND02\n");
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_LT(entry, mode);
    EXPECT_LT(mode, loader);
    EXPECT_LT(loader, end);
    EXPECT_LT(end, first);
    EXPECT_LT(first, second);
    EXPECT_EQ(count_of(log, "before get_weather for "), 2);
    EXPECT_NE(log.find("WLoader::get_weather city_code = SECOND02\n"), std::string::npos);
    EXPECT_EQ(log.find("WinMain 2"), std::string::npos);
}

TEST_F(NimborTest, TheStopMessageEndsTheLoopAtOnce)
{
    post_stop_message();
    auto start = Clock::now();
    EXPECT_EQ(Nimbor(60000).run(u""), 0);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(count_of(own_log(), "Try to read message\n"), 0) << "the stop message comes before the first read";
}

TEST_F(NimborTest, TopModeFetchesTheTopCityAndEndsAtOnce)
{
    struct Case {
        const char16_t* top; // nullptr: no value
        bool loader;
    };
    const Case cases[] = { { nullptr, false }, { u"", false }, { u"TOPC0001", true }, { u"../../et", false } };
    write_code(u"QUEUED01");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top ? to_utf8(c.top) : "no value");
        if (c.top)
            reg_set_string(APPLICATION_KEY, u"Top", c.top);
        reg_set_dword(MAKER_KEY, u"Log", 0);
        get_log();
        reg_set_dword(MAKER_KEY, u"Log", 1); // a fresh, empty log for each case
        auto start = Clock::now();
        EXPECT_EQ(Nimbor(60000).run(u"top"), 0);
        EXPECT_LT(Clock::now() - start, 5s);
        std::string log = own_log();
        EXPECT_NE(log.find("WinMain 1.0\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("WinMain 3\n"), std::string::npos);
        EXPECT_EQ(log.find("Wloader constructor\n") != std::string::npos, c.loader) << log;
        EXPECT_EQ(log.find("WinMain 2\n") != std::string::npos, c.loader) << log;
        if (c.loader) {
            EXPECT_NE(log.find("WLoader::get_weather city_code = " + to_utf8(c.top) + "\n"), std::string::npos);
        }
    }
    EXPECT_EQ(waiting_codes(), 1) << "top mode never touches the queue";
}

TEST_F(NimborTest, AnyOtherCommandLineMeansQueueMode)
{
    for (const char16_t* command_line : { u"TOP", u"top now", u" top", u"x" }) {
        reg_set_dword(MAKER_KEY, u"Log", 0);
        get_log();
        reg_set_dword(MAKER_KEY, u"Log", 1);
        EXPECT_EQ(Nimbor(20).run(command_line), 0);
        EXPECT_NE(own_log().find("WinMain 3\n"), std::string::npos) << to_utf8(command_line);
    }
}

TEST_F(NimborTest, ACopyThatCannotOwnTheMutexLeavesTheQueueAlone)
{
    platform::NamedMutex running("Weather");
    ASSERT_TRUE(running.lock(0));
    write_code(u"WAIT0001");
    auto start = Clock::now();
    EXPECT_EQ(Nimbor(60000).run(u""), 0);
    auto took = Clock::now() - start;
    EXPECT_GE(took, 95ms);
    EXPECT_LT(took, 2s);
    std::string log = own_log();
    EXPECT_NE(log.find("WinMain 3\n"), std::string::npos);
    EXPECT_EQ(log.find("Wloader constructor"), std::string::npos);
    EXPECT_EQ(log.find("create read_queue"), std::string::npos);
    EXPECT_EQ(waiting_codes(), 1);
}

// A queue that cannot be used (here one that others may write into) gives no code ever: the
// copy ends at once instead of waiting out its idle spell with the mutex held.
TEST_F(NimborTest, WithoutAUsableQueueACopyEndsAtOnce)
{
    mq_attr attributes {};
    attributes.mq_maxmsg = 5;
    attributes.mq_msgsize = 9;
    mode_t old_mask = umask(0);
    mqd_t foreign = mq_open(m_queue.name().c_str(), O_CREAT | O_RDWR, 0666, &attributes);
    umask(old_mask);
    ASSERT_NE(foreign, static_cast<mqd_t>(-1));
    auto start = Clock::now();
    EXPECT_EQ(Nimbor(60000).run(u""), 0);
    EXPECT_LT(Clock::now() - start, 2s);
    mq_close(foreign);
    std::string log = own_log();
    EXPECT_NE(log.find("create read_queue end false CreateMsgQueue\n"), std::string::npos) << log;
    EXPECT_NE(log.find("the request queue " + m_queue.name() + " cannot be used (another user's queue, or one that others may use)"),
        std::string::npos) << log;
    EXPECT_EQ(log.find("Try to read message"), std::string::npos) << log;
}

TEST_F(NimborTest, TheBuiltProgramReadsAWrittenCodeAndEndsByItself)
{
    std::string program = m_folders.install_program(NIMBOR_PROGRAM);
    write_code(u"GBXX0042");
    Child nimbor(program, {}, child_temp("nimbor-tmp"));
    ASSERT_TRUE(nimbor.started());
    ASSERT_TRUE(nimbor.wait(15000ms)) << "Nimbor did not end by itself";
    EXPECT_EQ(nimbor.exit_code(), 0);
    std::string log = nimbor.log();
    EXPECT_NE(log.find("WinMain start\n"), std::string::npos) << log;
    EXPECT_NE(log.find("WinMain 3\n"), std::string::npos);
    EXPECT_NE(log.find("before get_weather for GBXX0042\n"), std::string::npos);
    EXPECT_EQ(waiting_codes(), 0);
}

TEST_F(NimborTest, ASecondCopyEndsWithinAboutAHundredMillisecondsWithoutTouchingTheQueue)
{
    Child serving(NIMBOR_UNDER_TEST, { "4000", "0" }, child_temp("serving"));
    ASSERT_TRUE(serving.wait_for_log("create read_queue end true\n"));

    Child second(NIMBOR_UNDER_TEST, { "4000", "0" }, child_temp("second"));
    ASSERT_TRUE(second.wait(5000ms));
    EXPECT_EQ(second.exit_code(), 0);
    EXPECT_LT(second.lifetime(), 1000ms);
    std::string log = second.log();
    EXPECT_NE(log.find("WinMain 3\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("create read_queue"), std::string::npos) << log;
    EXPECT_EQ(log.find("Wloader constructor"), std::string::npos) << log;

    // The running copy still serves.
    EXPECT_TRUE(serving.running());
    write_code(u"LATE0001");
    EXPECT_TRUE(serving.wait_for_log("before get_weather for LATE0001\n"));
    ASSERT_TRUE(serving.wait(10000ms));
}

// Weather writes a code and starts a Nimbor, while the copy already running may be on its way
// out. Whatever the timing, some copy must read the code, and read it once. Each copy ends its
// loop after 30 idle milliseconds and then lingers 150 ms, longer than a new copy waits for the
// mutex, so new copies often give up on a copy that no longer reads.
// A second copy that gives up writes into the same log file as the running one (one temp
// folder): it must not empty it. Before, the running copy's later lines landed behind a hole of
// zeros as long as what the second copy had cut away.
TEST_F(NimborTest, ASecondCopyLeavesTheRunningCopysLogWhole)
{
    std::string temp = child_temp("shared");
    Child serving(NIMBOR_UNDER_TEST, { "4000", "0" }, temp);
    ASSERT_TRUE(serving.wait_for_log("create read_queue end true\n"));
    std::string before = serving.log();
    Child second(NIMBOR_UNDER_TEST, { "4000", "0" }, temp);
    ASSERT_TRUE(second.wait(5000ms));
    write_code(u"LATE0001");
    ASSERT_TRUE(serving.wait_for_log("before get_weather for LATE0001\n"));
    serving.kill_and_wait();

    std::string raw = TestFolders::read_file(temp + "/" + std::filesystem::path(NIMBOR_UNDER_TEST).filename().string() + ".txt");
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.substr(0, 2), "\xFF\xFE") << "one byte-order mark, at the start";
    std::string log = serving.log();
    EXPECT_EQ(log.rfind(before, 0), 0u) << "what the running copy wrote before is kept:\n" << log;
    EXPECT_EQ(log.find('\0'), std::string::npos) << "no hole of zeros";
    EXPECT_EQ(log.find("\xEF\xBB\xBF"), std::string::npos) << "no second byte-order mark";
    // The second copy's own lines are added at the end, whole.
    EXPECT_NE(log.find("WinMain start\n", before.size()), std::string::npos) << log;
}

TEST_F(NimborTest, ACodeWrittenBeforeACopyStartsIsAlwaysServed)
{
    constexpr int ROUNDS = 25;
    constexpr int CODES_PER_ROUND = 3;
    const std::vector<std::string> copy_arguments { "30", "150" };
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause_us(0, 200000);
    int given_up = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<Child>> copies;
        std::vector<std::string> codes;
        copies.push_back(std::make_unique<Child>(NIMBOR_UNDER_TEST, copy_arguments, child_temp("r" + std::to_string(round) + "-0")));
        for (int i = 0; i < CODES_PER_ROUND; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
            char code[9];
            snprintf(code, sizeof code, "R%03dC%03d", round, i);
            codes.emplace_back(code);
            write_code(from_utf8(code));
            copies.push_back(std::make_unique<Child>(NIMBOR_UNDER_TEST, copy_arguments,
                child_temp("r" + std::to_string(round) + "-" + std::to_string(i + 1))));
        }
        std::string all_logs;
        for (auto& copy : copies) {
            ASSERT_TRUE(copy->wait(15000ms)) << "a copy did not end";
            EXPECT_EQ(copy->exit_code(), 0);
            std::string log = copy->log();
            if (log.find("create read_queue begin") == std::string::npos)
                ++given_up;
            all_logs += log;
        }
        for (const auto& code : codes)
            EXPECT_EQ(count_of(all_logs, "before get_weather for " + code + "\n"), 1) << code;
        EXPECT_EQ(waiting_codes(), 0);
    }
    // The race happened: copies gave up on the mutex while another one held it.
    EXPECT_GT(given_up, 0);
}
