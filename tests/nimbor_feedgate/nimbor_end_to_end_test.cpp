// The whole road of a refresh without the internet: codes in the request queue, the built
// Nimbor pointed at feedgate through "FeedServer", feedgate pointed at a loopback upstream
// with recorded answers. What counts is the forecast file Nimbor writes from feedgate's feed.

#include "fetcher/Forecast.h"
#include "gateway/GatewayServer.h"
#include "runtime/Registry.h"
#include "runtime/RequestQueue.h"
#include "tests/gateway/LoopbackUpstream.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFolders.h"

#include "tests/support/CalendarDates.h"
#include "tests/support/CityCodes.h"
#include "tests/support/ForecastFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <httplib.h>
#include <mqueue.h>

namespace {

class NimborThroughFeedgate : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_queue_name = "/weather-test-gateway-" + std::to_string(getpid());
        setenv("ORLEK_QUEUE_NAME", m_queue_name.c_str(), 1);
        mq_unlink(m_queue_name.c_str());

        std::string error;
        auto places = PlaceTable::load(std::string(WEATHER_TEST_DATA) + "/gateway/places.tsv", error);
        ASSERT_TRUE(places) << error;
        m_log = std::tmpfile();
        m_places = std::move(*places);
        start_gateway();
        m_program = m_folders.install_program(NIMBOR_PROGRAM);
    }

    // A gateway with nothing kept yet, named as the feed server.
    void start_gateway()
    {
        GatewaySettings settings;
        settings.upstream = m_upstream.base();
        m_gateway = std::make_unique<FeedGateway>(m_places, settings);
        m_server = std::make_unique<GatewayServer>(*m_gateway, m_log);
        ASSERT_TRUE(m_server->bind("127.0.0.1", 0));
        m_thread = std::thread([this] { m_server->run(); });
        reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8(feed_server()));
    }
    void stop_gateway()
    {
        if (m_server) {
            m_server->stop();
            m_thread.join();
        }
        m_server.reset();
        m_gateway.reset();
    }
    std::string feed_server() const { return "http://127.0.0.1:" + std::to_string(m_server->port()); }

    void TearDown() override
    {
        m_nimbor.reset();
        stop_gateway();
        if (m_log)
            std::fclose(m_log);
        mq_unlink(m_queue_name.c_str());
        unsetenv("ORLEK_QUEUE_NAME");
    }

    void write_codes(std::initializer_list<const char16_t*> codes)
    {
        // Messages stay in the kernel's queue after the writer is gone, so codes can be queued
        // before Nimbor runs.
        RequestQueue writer;
        ASSERT_TRUE(writer.create_write_queue());
        for (const char16_t* code : codes)
            ASSERT_TRUE(writer.write_message(code));
    }

    // Runs Nimbor as Weather starts it (no command line) and waits until it ends by itself.
    int run_nimbor()
    {
        m_nimbor = std::make_unique<ChildProcess>(m_program, std::vector<std::string> {});
        EXPECT_TRUE(m_nimbor->started());
        // A run past 15 seconds is recorded as a failure and returns -1, so the caller's
        // comparison with 0 ends the test.
        if (m_nimbor->wait(std::chrono::seconds(15)))
            return m_nimbor->exit_code();
        ADD_FAILURE() << "Nimbor did not end by itself";
        return -1;
    }


    TestFolders m_folders { "Nimbor" };
    LoopbackUpstream m_upstream;
    std::FILE* m_log { nullptr };
    PlaceTable m_places;
    std::unique_ptr<FeedGateway> m_gateway;
    std::unique_ptr<GatewayServer> m_server;
    std::thread m_thread;
    std::string m_queue_name;
    std::string m_program;
    std::unique_ptr<ChildProcess> m_nimbor;
};

TEST_F(NimborThroughFeedgate, ForecastFilesCarryTheUpstreamsWeather)
{
    // 52.5244 is Berlin's latitude 52.52437 at four decimals; it tells this request from the one
    // for New York.
    m_upstream.answer("52.5244", 200, recorded("berlin_celsius.json"));
    m_upstream.answer("40.7143", 200, recorded("newyork_fahrenheit.json"));
    reg_set_string(APPLICATION_KEY, u"Top", u"USNY0996");
    write_codes({ u"GMXX0007", u"USNY0996" });
    ASSERT_EQ(run_nimbor(), 0);
    EXPECT_EQ(m_upstream.calls(), 2);

    City berlin = forecast_file_of(u"GMXX0007");
    EXPECT_EQ(berlin.temp, 3);
    EXPECT_EQ(berlin.code, 26);
    EXPECT_EQ(berlin.rdate, u"Fri, 18 Dec 2026 10:15 am CET");
    EXPECT_TRUE(berlin.request_date.is_available());
    struct Day {
        int day, low, high, code;
    };
    // Halves round away from zero: the recorded high of -0.5 on the 20th becomes -1, just as the
    // current 2.5 became 3 above. Upstream code 61 on the 19th arrives as 11.
    const Day berlin_days[] = { { 18, -1, 5, 26 }, { 19, 0, 3, 11 }, { 20, -4, -1, 14 }, { 21, -7, -3, 32 }, { 22, -1, 1, 20 } };
    ASSERT_EQ(berlin.days.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(berlin.days[i].date, date_at(2026, 12, berlin_days[i].day)) << i;
        EXPECT_EQ(berlin.days[i].low, berlin_days[i].low) << i;
        EXPECT_EQ(berlin.days[i].high, berlin_days[i].high) << i;
        EXPECT_EQ(berlin.days[i].code, berlin_days[i].code) << i;
    }

    // The upstream answered in Fahrenheit; Nimbor asks for Celsius and stores Celsius.
    City new_york = forecast_file_of(u"USNY0996");
    EXPECT_EQ(new_york.temp, 10);
    EXPECT_EQ(new_york.code, 31);
    ASSERT_EQ(new_york.days.size(), 3u);
    EXPECT_EQ(new_york.days[0].high, 5);
    EXPECT_EQ(new_york.days[0].low, -5);
    EXPECT_EQ(new_york.days[2].low, -21);
    EXPECT_EQ(new_york.days[2].date, date_at(2026, 12, 20));
    uint32_t top_code = 0;
    EXPECT_TRUE(reg_get_dword(APPLICATION_KEY, u"TopCode", top_code));
    // The code under "Top" was USNY0996, so the value stored here equals New York's current code.
    EXPECT_EQ(top_code, 31u);
}

TEST_F(NimborThroughFeedgate, AFailingUpstreamLeavesTheOldForecastFile)
{
    // Without an answer kept, feedgate says 502; Nimbor then keeps what it had.
    m_upstream.answer("52.5244", 400, recorded("error_answer.json"));
    std::string file = m_folders.app() + "/downloads/_GMXX0007.xml";
    TestFolders::write_file(file, "<Main><Create date=\"2026 12 17 08 00 00.000000\" rdate=\"old\"/><Current temp=\"1\" code=\"26\"/></Main>");
    write_codes({ u"GMXX0007" });
    ASSERT_EQ(run_nimbor(), 0);
    EXPECT_EQ(m_upstream.calls(), 1);
    City berlin = forecast_file_of(u"GMXX0007");
    // "old" is no date a feed would carry, so finding it again shows that the file was not
    // rewritten. A fresh Berlin answer would also have changed the temperature from 1 to 3.
    EXPECT_EQ(berlin.rdate, u"old");
    EXPECT_EQ(berlin.temp, 1);
}

TEST_F(NimborThroughFeedgate, WhateverFeedgateServesNimborWritesAndNothingElse)
{
    // Every recorded upstream answer, and a few that hold no weather, served for Berlin by a
    // fresh feedgate (each moved to Berlin's point, since feedgate takes an answer only for the
    // place it asked for): when feedgate answers 200, Nimbor writes the forecast file from it;
    // when feedgate refuses, Nimbor keeps the old file. The two programs go by one rule.
    std::vector<std::pair<std::string, std::string>> answers;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(WEATHER_TEST_DATA) + "/gateway")) {
        if (entry.path().extension() == ".json")
            answers.emplace_back(entry.path().filename().string(), recorded_at(entry.path().filename().string(), 52.52437, 13.41053));
    }
    ASSERT_GE(answers.size(), 10u);
    answers.emplace_back("daily block without days", R"({"utc_offset_seconds":0,"daily":{"time":[]}})");
    answers.emplace_back("daily block of nulls", R"({"utc_offset_seconds":0,"daily":{"time":[null]}})");
    answers.emplace_back("empty object", "{}");
    std::sort(answers.begin(), answers.end());

    const std::string old_file = "<Main><Create date=\"2026 12 17 08 00 00.000000\" rdate=\"old\"/><Current temp=\"1\" code=\"26\"/></Main>";
    const std::string path = m_folders.app() + "/downloads/_GMXX0007.xml";
    int served = 0;
    for (const auto& [name, body] : answers) {
        SCOPED_TRACE(name);
        stop_gateway();
        start_gateway();
        m_upstream.answer("52.5244", 200, body);
        httplib::Client client(feed_server());
        auto answer = client.Get("/forecastrss?p=GMXX0007&u=c");
        ASSERT_TRUE(answer);

        TestFolders::write_file(path, old_file);
        write_codes({ u"GMXX0007" });
        ASSERT_EQ(run_nimbor(), 0);
        City berlin = forecast_file_of(u"GMXX0007");
        if (answer->status == 200) {
            ++served;
            EXPECT_NE(TestFolders::read_file(path), old_file) << "feedgate served a feed that Nimbor refused:\n" << answer->body;
            EXPECT_NE(berlin.rdate, u"old");
            EXPECT_TRUE(berlin.temp != NO_TEMPERATURE || !berlin.days.empty()) << "a feed with no weather in it";
        } else {
            EXPECT_EQ(TestFolders::read_file(path), old_file) << "feedgate said " << answer->status;
        }
    }
    // Most recorded answers are good ones, and the synthetic ones are not.
    EXPECT_GE(served, 8);
    EXPECT_LE(served, static_cast<int>(answers.size()) - 4);
}

TEST_F(NimborThroughFeedgate, DaysWithoutTheCurrentConditionsMakeAForecastFile)
{
    // Tokyo's recorded answer has daily values and no current block.
    m_upstream.answer("35.6895", 200, recorded("tokyo_daily_only.json"));
    write_codes({ u"JAXX0085" });
    ASSERT_EQ(run_nimbor(), 0);
    City tokyo = forecast_file_of(u"JAXX0085");
    EXPECT_EQ(tokyo.temp, NO_TEMPERATURE);
    EXPECT_EQ(tokyo.code, NO_CONDITION);
    ASSERT_EQ(tokyo.days.size(), 2u);
    EXPECT_EQ(tokyo.days[0].date, date_at(2026, 12, 18));
    EXPECT_EQ(tokyo.days[0].high, 13);
    EXPECT_TRUE(tokyo.request_date.is_available());
}

}
