// The built Nimbor as Weather uses it: a code written into the request queue, the program
// started in a fresh program folder, a feed server on loopback named by "FeedServer". What
// comes out is the forecast file, the "Top" values, and a process that ends by itself.

#include "fetcher/Forecast.h"
#include "platform/MessageQueue.h"
#include "runtime/Paths.h"
#include "runtime/RequestQueue.h"
#include "tests/fetcher/FetcherTesting.h"
#include "tests/support/ChildProcess.h"

#include "tests/support/CityCodes.h"
#include "tests/support/ForecastFiles.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mqueue.h>
#include <mutex>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

// Nimbor ends right after its last transfer: tens of milliseconds on a quiet machine. The bound
// tells that from a Nimbor that lingers (threads held for tens of seconds, as it once did) and
// leaves room for a test machine running every test at once, where a second was not always enough.
constexpr auto ENDS_SOON = std::chrono::milliseconds(2500);

std::string fixture(const std::string& name)
{
    return TestFolders::read_file(std::string(WEATHER_TEST_DATA) + "/fetcher/" + name);
}

class NimborBlackBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        reg_set_dword(MAKER_KEY, u"Log", 1);
        reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8(m_server.base()));
        m_program = m_folders.install_program(NIMBOR_PROGRAM);
    }
    // Starts the installed Nimbor without a command line; its log goes to a temp folder of its
    // own, so that this process never shares (and empties) it.
    void start_nimbor()
    {
        std::string temp = m_folders.root() + "/nimbor-tmp";
        std::filesystem::create_directories(temp);
        m_log = temp + "/Nimbor.txt";
        m_nimbor = std::make_unique<ChildProcess>(m_program, std::vector<std::string> {}, environment_with_temp(temp));
        ASSERT_TRUE(m_nimbor->started());
    }
    // Waits for Nimbor to end by itself; false when it still runs after `seconds`.
    bool wait_for_end(double seconds)
    {
        if (!m_nimbor->wait(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds))))
            return false;
        m_ended_at = m_nimbor->ended_at();
        m_exit_code = m_nimbor->exit_code();
        return true;
    }
    std::string nimbor_log() const
    {
        return TestFolders::read_utf16_file(m_log);
    }

    TestFolders m_folders { "Nimbor" };
    LoopbackServer m_server;
    TestRequestQueue m_queue { "blackbox" };
    std::string m_program;
    std::string m_log;
    std::unique_ptr<ChildProcess> m_nimbor;
    int m_exit_code { -1 };
    Clock::time_point m_ended_at;
};

TEST_F(NimborBlackBox, ACodeInTheQueueBecomesAForecastFileAndNimborEnds)
{
    std::mutex lock;
    Clock::time_point answered;
    int requests = 0;
    m_server.Get("/forecastrss", [&](const httplib::Request& request, httplib::Response& response) {
        EXPECT_EQ(request.get_param_value("p"), "SZXX0033");
        EXPECT_EQ(request.get_param_value("u"), "c");
        response.set_content(fixture("feed_three_days.xml"), "text/xml");
        std::lock_guard guard(lock);
        ++requests;
        answered = Clock::now();
    });
    reg_set_string(APPLICATION_KEY, u"Top", u"SZXX0033");
    write_code(u"SZXX0033");
    start_nimbor();
    ASSERT_TRUE(wait_for_end(15.0)) << "Nimbor did not end by itself";
    EXPECT_EQ(m_exit_code, 0);
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(requests, 1);
        EXPECT_LT(m_ended_at - answered, ENDS_SOON) << "it ends when its transfer is over";
    }

    City city = forecast_file_of(u"SZXX0033");
    EXPECT_EQ(city.temp, -2);
    EXPECT_EQ(city.code, 14);
    ASSERT_EQ(city.days.size(), 3u);
    EXPECT_EQ(city.days[0].low, -4);
    EXPECT_EQ(city.days[1].code, 30);
    EXPECT_EQ(city.days[2].high, 7);
    uint32_t top_code = 0;
    String top_temp;
    EXPECT_TRUE(reg_get_dword(APPLICATION_KEY, u"TopCode", top_code));
    EXPECT_TRUE(reg_get_string(APPLICATION_KEY, u"TopTemp", top_temp));
    EXPECT_EQ(top_code, 14u);
    EXPECT_EQ(top_temp, u"-2\u00B0");

    std::string log = nimbor_log();
    EXPECT_NE(log.find("before get_weather for SZXX0033\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Finished request for SZXX0033\n"), std::string::npos);
    // Nothing but the file itself is left in downloads.
    EXPECT_EQ(entry_names(m_folders.app() + "/downloads"), std::vector<std::string> { "_SZXX0033.xml" });
}

TEST_F(NimborBlackBox, AReadOnlyProgramFolderSendsTheForecastFileToTheUserDataFolder)
{
    m_server.Get("/forecastrss", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(fixture("feed_three_days.xml"), "text/xml");
    });
    std::filesystem::permissions(m_folders.app(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
        std::filesystem::perm_options::replace);
    override_app_path_for_testing(from_utf8(m_folders.app() + "/Nimbor"));
    write_code(u"SZXX0033");
    start_nimbor();
    ASSERT_TRUE(wait_for_end(15.0)) << "Nimbor did not end by itself";
    EXPECT_EQ(m_exit_code, 0);

    // Nimbor made the data folder itself, and this process (reading as Weather reads) finds the
    // file there.
    EXPECT_EQ(entry_names(m_folders.data_home() + "/orlek-weather/downloads"), std::vector<std::string> { "_SZXX0033.xml" });
    EXPECT_TRUE(std::filesystem::is_empty(m_folders.app() + "/downloads"));
    EXPECT_EQ(forecast_file_of(u"SZXX0033").temp, -2);
}

TEST_F(NimborBlackBox, ASecondCodeWrittenDuringATransferIsServedByTheSameNimbor)
{
    std::mutex lock;
    std::condition_variable changed;
    std::set<std::string> arrived;
    Clock::time_point last_answer;
    m_server.Get("/forecastrss", [&](const httplib::Request& request, httplib::Response& response) {
        std::string code = request.get_param_value("p");
        std::unique_lock guard(lock);
        arrived.insert(code);
        changed.notify_all();
        // The first answer waits until the second request has come, so both are in flight.
        changed.wait_for(guard, std::chrono::seconds(8), [&] { return arrived.size() == 2 || m_server.stopping; });
        response.set_content(fixture(code == "FIRST001" ? "feed_three_days.xml" : "feed_minus_twenty.xml"), "text/xml");
        last_answer = Clock::now();
    });
    write_code(u"FIRST001");
    start_nimbor();
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(8), [&] { return arrived.count("FIRST001") == 1; }));
    }
    write_code(u"SECOND02");
    ASSERT_TRUE(wait_for_end(15.0)) << "Nimbor did not end by itself";
    EXPECT_EQ(m_exit_code, 0);
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(arrived, (std::set<std::string> { "FIRST001", "SECOND02" }));
        EXPECT_LT(m_ended_at - last_answer, ENDS_SOON);
    }
    EXPECT_EQ(forecast_file_of(u"FIRST001").temp, -2);
    EXPECT_EQ(forecast_file_of(u"SECOND02").temp, -20);
    std::string log = nimbor_log();
    EXPECT_EQ(count_of(log, "WinMain start\n"), 1) << "one Nimbor served both";
    EXPECT_NE(log.find("Finished request for FIRST001\n"), std::string::npos);
    EXPECT_NE(log.find("Finished request for SECOND02\n"), std::string::npos);
}

TEST_F(NimborBlackBox, AFloodOfCodesKeepsSixteenInFlightAndEndsSoonAfterTheLast)
{
    // Thirty codes, more than the queue holds, each answered after a while: Nimbor keeps at
    // most sixteen transfers in flight, takes every code, and ends within a second of the last answer.
    std::mutex lock;
    int in_flight = 0;
    int peak = 0;
    int answered_count = 0;
    Clock::time_point last_answer;
    m_server.Get("/forecastrss", [&](const httplib::Request&, httplib::Response& response) {
        {
            std::lock_guard guard(lock);
            peak = std::max(peak, ++in_flight);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        response.set_content(fixture("feed_three_days.xml"), "text/xml");
        std::lock_guard guard(lock);
        --in_flight;
        ++answered_count;
        last_answer = Clock::now();
    });
    write_code(u"FLOD0000");
    start_nimbor();
    // Weather's own writes give up at once on a full queue; this writer waits for room (up to a
    // second a code) so that all thirty reach Nimbor.
    std::thread writer([] {
        platform::MessageQueue queue("ORLEK/Weather", platform::MessageQueueOptions { 10, 274, false });
        ASSERT_TRUE(queue.is_open());
        for (int i = 1; i < 30; ++i) {
            std::string code = "FLOD00" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            ASSERT_TRUE(queue.write(code.c_str(), code.size() + 1, 1000));
        }
    });
    writer.join();
    ASSERT_TRUE(wait_for_end(30.0)) << "Nimbor did not end by itself";
    EXPECT_EQ(m_exit_code, 0);
    std::lock_guard guard(lock);
    EXPECT_EQ(answered_count, 30);
    EXPECT_LE(peak, 16);
    // A whole city list (ten) is in flight together, not in two rounds.
    EXPECT_GE(peak, 10);
    EXPECT_LT(m_ended_at - last_answer, ENDS_SOON) << "it ends when its last transfer is over";
    EXPECT_EQ(entry_names(m_folders.app() + "/downloads").size(), 30u);
}

} // namespace

// A code written while Nimbor is ending is never stranded in the queue. Weather starts a Nimbor
// after every write, so either the ending copy still takes the code (it reads the queue in the
// turn its last transfer ends, and looks once more after letting go of its mutex), or it has
// already let go and the copy started after the write gets the mutex and serves it. The code is
// written the moment the first forecast file appears, which is about the turn the first copy ends.
TEST_F(NimborBlackBox, ACodeReadAsTheLastTransferEndsIsServedToo)
{
    m_server.Get("/forecastrss", [&](const httplib::Request& request, httplib::Response& response) {
        std::string code = request.get_param_value("p");
        response.set_content(fixture(code == "FIRST001" ? "feed_three_days.xml" : "feed_minus_twenty.xml"), "text/xml");
    });
    const std::string first_file = native_path(forecast_file_name(code_of(u"FIRST001")));
    const std::string second_file = native_path(forecast_file_name(code_of(u"SECOND02")));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(first_file);
        std::filesystem::remove(second_file);
        write_code(u"FIRST001");
        start_nimbor();
        auto deadline = Clock::now() + std::chrono::seconds(8);
        while (!std::filesystem::exists(first_file) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        ASSERT_TRUE(std::filesystem::exists(first_file));
        std::unique_ptr<ChildProcess> ending = std::move(m_nimbor);
        write_code(u"SECOND02");
        start_nimbor();
        ASSERT_TRUE(ending->wait(std::chrono::seconds(15))) << "the first Nimbor did not end by itself";
        ASSERT_TRUE(wait_for_end(15.0)) << "the second Nimbor did not end by itself";
        EXPECT_TRUE(std::filesystem::exists(second_file)) << nimbor_log();
        EXPECT_EQ(forecast_file_of(u"SECOND02").temp, -20);
    }
}
