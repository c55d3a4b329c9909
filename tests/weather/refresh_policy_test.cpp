// When a city is fetched and how its new forecast file is picked up, with real forecast files,
// a real request queue read back from its other end, and a stand-in fetcher program in the
// test's program folder that notes every start.

#include "platform/Clock.h"
#include "tests/weather/SettingsTesting.h"
#include "weather/RefreshPolicy.h"
#include "weather/WeatherSettings.h"

#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class RefreshPolicy : public SettingsTest {
protected:
    RefreshPolicy()
    {
        // Appends one line per start, with the number of arguments it was given.
        TestFolders::write_file(app_file("Nimbor"),
            "#!/bin/sh\necho \"started $#\" >> '" + app_file("nimbor-starts") + "'\n");
        fs::permissions(app_file("Nimbor"), fs::perms::owner_all);
    }

    // The lines of the stand-in fetcher once `expected` starts have been noted (or after five
    // seconds), then a short wait more, so that a start too many would show as well.
    std::vector<std::string> fetcher_starts(size_t expected)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (lines(app_file("nimbor-starts")).size() < expected && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return lines(app_file("nimbor-starts"));
    }

    static std::vector<std::string> lines(const std::string& path)
    {
        std::vector<std::string> result;
        std::string text = TestFolders::read_file(path);
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            result.push_back(text.substr(start, end - start));
        return result;
    }

    // Every message waiting in the queue, as its bytes, read through a reading end as the
    // fetcher has it.
    std::vector<std::string> queued_messages()
    {
        platform::MessageQueue reader("ORLEK/Weather", platform::MessageQueueOptions { 20, 9, true });
        std::vector<std::string> messages;
        if (!reader.is_open())
            return messages;
        char buffer[300];
        size_t received = 0;
        while (reader.read(buffer, sizeof buffer, 10, received))
            messages.emplace_back(buffer, std::min(received, sizeof buffer));
        return messages;
    }

    static std::string message(const std::string& code) { return code + std::string(1, '\0'); }

    // A page of its own: counts its redraws.
    struct Page {
        int redraws { 0 };
        RefreshView view() { return [this] { ++redraws; }; }
    };

    void write_one_city(const std::string& code = "NO120001")
    {
        write_settings("<Locations><Item city=\"Oslo\" city_code=\"" + code + "\"/></Locations>");
    }
};

using Messages = std::vector<std::string>;
using Starts = std::vector<std::string>;

TEST_F(RefreshPolicy, TheAgesOfForecastAndFileDecide)
{
    struct Case {
        const char* what;
        std::optional<int64_t> request_minutes_ago; // none: request_date 0, as for a new city
        std::optional<int64_t> file_seconds_ago;    // none: no forecast file
        bool requested;
        bool loaded_from_file;
    };
    const Case cases[] = {
        { "stale forecast, file 59 minutes old", 61, 59 * MINUTE, false, true },
        { "stale forecast, file 60 minutes old", 61, 60 * MINUTE, true, false },
        { "forecast exactly 60 minutes old", 60, std::nullopt, false, false },
        { "forecast 59 minutes old", 59, std::nullopt, false, false },
        { "stale forecast, no file", 61, std::nullopt, true, false },
        { "no forecast and no file at all", std::nullopt, std::nullopt, true, false },
        { "no forecast, file one second old", std::nullopt, 1, false, true },
        // Dated ahead of the clock (the clock was set back since): as stale as an old one.
        { "forecast two days ahead, no file", -2 * 24 * 60, std::nullopt, true, false },
        { "forecast and file two days ahead", -2 * 24 * 60, -2 * 24 * HOUR, true, false },
        { "stale forecast, file an hour ahead", 61, -HOUR, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolders own;
        enable_log();
        setenv("ORLEK_QUEUE_NAME", (m_queue_name + "-own").c_str(), 1);
        platform::MessageQueue::remove("ORLEK/Weather");
        TestFolders::write_file(own.app() + "/Nimbor", "#!/bin/sh\necho \"started $#\" >> '" + own.app() + "/nimbor-starts'\n");
        fs::permissions(own.app() + "/Nimbor", fs::perms::owner_all);

        WeatherSettings settings;
        ASSERT_TRUE(settings.add_city(u"NO120001", u"Oslo"));
        City& oslo = settings.city(0);
        if (c.request_minutes_ago)
            oslo.request_date = minutes_ago(*c.request_minutes_ago);
        if (c.file_seconds_ago) {
            // The file carries a request_date of the moment it was written.
            City written;
            written.city_code = code_of(u"NO120001");
            written.temp = 12;
            written.request_date = DateTime(DateTime::now().ticks() - *c.file_seconds_ago * DateTime::TICKS_PER_SECOND);
            ASSERT_TRUE(save_forecast(written));
            set_age(own.app() + "/downloads/_NO120001.xml", *c.file_seconds_ago);
        }

        Page page;
        reload_weather(settings, 0, page.view());
        EXPECT_EQ(page.redraws, 1);
        EXPECT_EQ(oslo.need_reload, c.requested);
        EXPECT_EQ(oslo.temp, c.loaded_from_file ? 12 : NO_TEMPERATURE);
        EXPECT_EQ(queued_messages(), c.requested ? Messages { message("NO120001") } : Messages {});
        std::string starts_file = own.app() + "/nimbor-starts";
        if (c.requested) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (lines(starts_file).empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Started without a single argument.
        EXPECT_EQ(lines(starts_file), c.requested ? Starts { "started 0" } : Starts {});
        platform::MessageQueue::remove("ORLEK/Weather");
    }
    setenv("ORLEK_QUEUE_NAME", m_queue_name.c_str(), 1);
}

TEST_F(RefreshPolicy, AFreshFileIsLoadedInsteadOfFetching)
{
    write_one_city();
    WeatherSettings settings;
    City& oslo = settings.city(0);
    oslo.request_date = minutes_ago(61);
    write_forecast("NO120001", -3, 59, 59 * MINUTE);

    Page page;
    reload_weather(settings, 0, page.view());
    EXPECT_EQ(oslo.temp, -3);
    EXPECT_EQ(minutes_between(DateTime::now(), oslo.request_date), 59);
    EXPECT_FALSE(oslo.need_reload);
    EXPECT_EQ(page.redraws, 1);
    EXPECT_TRUE(queued_messages().empty());
    EXPECT_TRUE(fetcher_starts(0).empty());

    std::string log = log_text();
    const std::vector<std::string> expected_lines = {
        "WeatherView::reload_weather start for city = Oslo\n",
        "Minutes from request_date = 61\n",
        "WeatherView::reload_weather step 2\n",
        "WeatherView::reload_weather city = Oslo\n",
        "WeatherView::reload_weather step 3\n",
        "Minutes from file modification = 59\n",
        "WeatherView::reload_weather step 4\n",
        "WeatherView::reload_weather start for city = Oslo\n",
        "Minutes from request_date = 59\n",
    };
    ASSERT_EQ(first_missing_in_order(log, log.find("WeatherView::reload_weather start"), expected_lines), "") << "in\n" << log;
    EXPECT_EQ(log.find("step 5"), std::string::npos);
}

TEST_F(RefreshPolicy, AFreshFileWithAnOldRequestDateIsLoadedOncePerCall)
{
    write_one_city();
    // Written a minute ago, yet the forecast inside was made two hours ago.
    write_forecast("NO120001", 5, 120, MINUTE);
    WeatherSettings settings;
    City& oslo = settings.city(0);
    ASSERT_EQ(oslo.temp, 5); // loaded at start already
    oslo.temp = NO_TEMPERATURE;

    Page page;
    reload_weather(settings, 0, page.view());
    EXPECT_EQ(oslo.temp, 5);
    EXPECT_EQ(page.redraws, 1);
    EXPECT_FALSE(oslo.need_reload);
    EXPECT_TRUE(queued_messages().empty());
    std::string log = log_text();
    EXPECT_EQ(occurrences(log, "WeatherView::reload_weather step 4\n"), 1u) << log;
    EXPECT_NE(log.find("WeatherView::reload_weather fresh file already loaded\n"), std::string::npos);

    // The next call (the next page built for it) loads it once more and still does not fetch.
    reload_weather(settings, 0, page.view());
    EXPECT_EQ(page.redraws, 2);
    EXPECT_EQ(occurrences(log_text(), "WeatherView::reload_weather step 4\n"), 2u);
    EXPECT_TRUE(queued_messages().empty());
}

TEST_F(RefreshPolicy, StaleCitiesAreRequestedInPageOrderAndThePromotionEntryNever)
{
    write_settings("<Locations>"
                   "<Item city=\"Oslo\" city_code=\"NO120001\"/>"
                   "<Item city=\"Bergen\" city_code=\"NO460002\"/>"
                   "</Locations>");
    WeatherSettings settings;
    ASSERT_EQ(settings.size(), 3u);
    ASSERT_TRUE(WeatherSettings::is_promotion_entry(settings.city(1)));

    // As the main screen builds its pages: every storage index in order.
    std::vector<Page> pages(settings.size());
    for (size_t i = 0; i < settings.size(); ++i)
        reload_weather(settings, i, pages[i].view());

    EXPECT_EQ(queued_messages(), (Messages { message("NO120001"), message("NO460002") }));
    EXPECT_EQ(fetcher_starts(2), (Starts { "started 0", "started 0" }));
    EXPECT_EQ(pages[0].redraws, 1);
    EXPECT_EQ(pages[1].redraws, 0);
    EXPECT_EQ(pages[2].redraws, 1);
    EXPECT_TRUE(settings.city(0).need_reload);
    EXPECT_FALSE(settings.city(1).need_reload);
    EXPECT_TRUE(settings.city(2).need_reload);

    std::string log = log_text();
    EXPECT_NE(log.find("Need reload for 0 is true\n"), std::string::npos);
    EXPECT_NE(log.find("Need reload for 2 is true\n"), std::string::npos);
    EXPECT_EQ(log.find("start for city = empty"), std::string::npos);
    const std::vector<std::string> request_lines = {
        "WeatherView::reload_weather step 5 (write to queue)\n",
        "create write_queue begin\n",
        "create write_queue end true\n",
        "WeatherView::reload_weather step 6 (queue created)\n",
        "write_message begin NO120001\n",
        "write_message end true\n",
        "WeatherView::reload_weather step 7 (start daemon)\n",
        "Need reload for 0 is true\n",
    };
    ASSERT_EQ(first_missing_in_order(log, 0, request_lines), "") << "in\n" << log;

    // A page built again while the request is out does not ask a second time.
    Page again;
    reload_weather(settings, 0, again.view());
    EXPECT_EQ(again.redraws, 1);
    EXPECT_TRUE(queued_messages().empty());
    EXPECT_EQ(fetcher_starts(2).size(), 2u);
}

TEST_F(RefreshPolicy, TheRequestedFileIsPickedUpOnceItIsFresh)
{
    write_one_city();
    WeatherSettings settings;
    Page page;
    reload_weather(settings, 0, page.view());
    City& oslo = settings.city(0);
    ASSERT_TRUE(oslo.need_reload);
    ASSERT_EQ(queued_messages().size(), 1u);

    // No file yet, then a file whose last write is too old: nothing happens.
    EXPECT_FALSE(pick_up_requested_forecast(settings, 0, page.view()));
    write_forecast("NO120001", 17, 0, 60 * MINUTE);
    EXPECT_FALSE(pick_up_requested_forecast(settings, 0, page.view()));
    EXPECT_TRUE(oslo.need_reload);
    EXPECT_EQ(oslo.temp, NO_TEMPERATURE);
    EXPECT_EQ(page.redraws, 1);

    // The fetcher writes it now: the next tick loads it, redraws and stops waiting.
    set_age(forecast_path("NO120001"), 0);
    EXPECT_TRUE(pick_up_requested_forecast(settings, 0, page.view()));
    EXPECT_EQ(oslo.temp, 17);
    EXPECT_FALSE(oslo.need_reload);
    EXPECT_EQ(page.redraws, 2);
    EXPECT_TRUE(queued_messages().empty());
    EXPECT_FALSE(pick_up_requested_forecast(settings, 0, page.view()));
    EXPECT_EQ(page.redraws, 2);

    std::string log = log_text();
    const std::vector<std::string> pick_up_lines = {
        "WeatherView::life_cycle file found\n",
        "WeatherView::life_cycle file modification at ",
        "WeatherView::life_cycle now is ",
        "WeatherView::life_cycle reload_weather\n",
        "WeatherView::reload_weather start for city = Oslo\n",
        "Need reload for 0 is false\n",
    };
    ASSERT_EQ(first_missing_in_order(log, log.rfind("WeatherView::life_cycle file found\n"), pick_up_lines), "") << "in\n" << log;
    EXPECT_EQ(occurrences(log, "WeatherView::life_cycle reload_weather\n"), 1u);
}

TEST_F(RefreshPolicy, NoQueueMeansNoRequest)
{
    write_one_city();
    WeatherSettings settings;
    // A kernel queue name too long for the system: the write end cannot be made.
    setenv("ORLEK_QUEUE_NAME", std::string(300, 'q').c_str(), 1);
    Page page;
    reload_weather(settings, 0, page.view());
    EXPECT_EQ(page.redraws, 1);
    EXPECT_FALSE(settings.city(0).need_reload);
    EXPECT_TRUE(fetcher_starts(0).empty());
    std::string log = log_text();
    EXPECT_NE(log.find("create write_queue end false CreateMsgQueue\n"), std::string::npos);
    EXPECT_EQ(log.find("step 6"), std::string::npos);
    setenv("ORLEK_QUEUE_NAME", m_queue_name.c_str(), 1);
}

TEST_F(RefreshPolicy, AFullQueueMeansNoStart)
{
    write_one_city();
    WeatherSettings settings;
    // Someone made the queue first with room for one message, and it is taken.
    platform::MessageQueue first("ORLEK/Weather", platform::MessageQueueOptions { 1, 9, false });
    ASSERT_TRUE(first.is_open());
    ASSERT_TRUE(first.write("XX000001", 9, 100));

    Page page;
    reload_weather(settings, 0, page.view());
    EXPECT_EQ(page.redraws, 1);
    EXPECT_FALSE(settings.city(0).need_reload);
    EXPECT_TRUE(fetcher_starts(0).empty());
    EXPECT_NE(log_text().find("write_message end false WriteMsgQueue "), std::string::npos);
}

TEST_F(RefreshPolicy, AFetcherThatCannotStartStillLeavesTheCityWaiting)
{
    fs::remove(app_file("Nimbor"));
    write_one_city();
    WeatherSettings settings;
    Page page;
    reload_weather(settings, 0, page.view());
    EXPECT_TRUE(settings.city(0).need_reload);
    EXPECT_EQ(queued_messages(), Messages { message("NO120001") });
}

TEST_F(RefreshPolicy, AFailedTryEndsTheWaitAndTheCityKeepsItsForecast)
{
    write_one_city();
    // A record of an earlier failed try, there before the request goes out.
    ASSERT_TRUE(save_fetch_failure(code_of(u"NO120001"), FetchFailure { FetchFailureReason::NoConnection, 0 }));
    WeatherSettings settings;
    City& oslo = settings.city(0);
    oslo.temp = 4;
    oslo.request_date = minutes_ago(90);
    Page page;
    reload_weather(settings, 0, page.view());
    ASSERT_TRUE(oslo.need_reload);
    ASSERT_EQ(queued_messages().size(), 1u);

    // The old record says nothing of this try.
    EXPECT_FALSE(pick_up_requested_forecast(settings, 0, page.view()));
    EXPECT_TRUE(oslo.need_reload);
    EXPECT_FALSE(oslo.fetch_failure);

    // The fetcher's try fails: its new record ends the wait, and the page is redrawn with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(save_fetch_failure(code_of(u"NO120001"), FetchFailure { FetchFailureReason::ServerError, 502 }));
    EXPECT_TRUE(pick_up_requested_forecast(settings, 0, page.view()));
    EXPECT_FALSE(oslo.need_reload);
    ASSERT_TRUE(oslo.fetch_failure);
    EXPECT_EQ(oslo.fetch_failure->reason, FetchFailureReason::ServerError);
    EXPECT_EQ(oslo.fetch_failure->status, 502);
    EXPECT_EQ(oslo.temp, 4) << "the forecast stays";
    EXPECT_EQ(page.redraws, 2);
    EXPECT_FALSE(waits_for_requested_forecast(settings, 0)) << "no more looking for the file";
    EXPECT_FALSE(pick_up_requested_forecast(settings, 0, page.view()));
    EXPECT_EQ(page.redraws, 2);
    EXPECT_NE(log_text().find("WeatherView::life_cycle the fetch for NO120001 failed: server-error 502\n"), std::string::npos);

    // The next try works: the new file is picked up and the failure is gone from the city.
    reload_weather(settings, 0, page.view());
    ASSERT_TRUE(oslo.need_reload);
    write_forecast("NO120001", 17, 0, 0);
    EXPECT_TRUE(pick_up_requested_forecast(settings, 0, page.view()));
    EXPECT_EQ(oslo.temp, 17);
    EXPECT_FALSE(oslo.fetch_failure);
}

TEST_F(RefreshPolicy, AStaleForecastIsAskedForAgainWhileTheProgramRuns)
{
    write_one_city();
    WeatherSettings settings;
    City& oslo = settings.city(0);
    Page page;
    const double never = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        int64_t minutes;
        bool need_reload;
        bool asked;
        double seconds_until_stale; // about
    };
    const Case cases[] = {
        { "an hour old", 60, false, false, 60 },
        { "59 minutes old", 59, false, false, 120 },
        { "61 minutes old, already asked for", 61, true, false, never },
        // Dated ahead of the clock (the clock was set back): as stale as an old one.
        { "two days ahead", -2880, false, true, 0 },
        { "61 minutes old", 61, false, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oslo.request_date = minutes_ago(c.minutes);
        oslo.need_reload = c.need_reload;
        double left = seconds_until_stale(settings, 0);
        if (c.seconds_until_stale == never)
            EXPECT_EQ(left, never);
        else
            EXPECT_NEAR(left, c.seconds_until_stale, 1.0);
        int redraws = page.redraws;
        EXPECT_EQ(refresh_if_stale(settings, 0, page.view()), c.asked);
        EXPECT_EQ(queued_messages(), c.asked ? Messages { message("NO120001") } : Messages {});
        EXPECT_EQ(page.redraws, redraws + (c.asked ? 1 : 0));
    }
    EXPECT_TRUE(oslo.need_reload);
    // One request out at a time: the next minute's check asks nothing more.
    EXPECT_FALSE(refresh_if_stale(settings, 0, page.view()));
    EXPECT_TRUE(queued_messages().empty());
}

}
