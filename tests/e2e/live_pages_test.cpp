// Pages while the program runs: a forecast that turns an hour old is fetched again and the page
// redrawn, the day labels move at midnight (both under a clock ten times as fast), a city
// whose upstream answer has days but no current conditions shows its days, and a city whose
// fetch fails says why and stops waiting for its file.

#include "tests/e2e/WeatherSession.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

const WeatherSession::Place BERLIN = WeatherSession::three_places()[0];
const WeatherSession::Place TOKYO { "JAXX0085", "Tokyo, Tokyo, Japan", "35.6895", "tokyo_daily_only.json" };

size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST_F(WeatherSession, APageIsFetchedAgainWhenItTurnsAnHourOldAndItsDaysMoveAtMidnight)
{
    // Two and a half minutes before midnight, ten times as fast (a fetch still has a whole real
    // second before its ten-second time-out): Berlin's forecast was made 60.5 minutes ago, so
    // it is still fresh at the start and due at 23:58.
    run_clock("@2026-12-18 23:57:30 x10");
    write_cities({ BERLIN }, false);
    write_forecasts_made_at({ BERLIN }, "2026-12-18 22:57:00", -40);
    start_feed({ BERLIN });
    start_weather();
    // Fetched again at 23:58 (3 s into the run): the recorded answer's +3 and five days,
    // "Today" on the 18th, the last update at 23:58.
    expect_picture("refreshed_before_midnight_480x640", 5000ms);
    EXPECT_EQ(upstream().calls(), 1);
    // Midnight (15 s into the run): the 19th is "Today" now, without another fetch.
    expect_picture("days_moved_after_midnight_480x640", 12000ms);
    EXPECT_EQ(upstream().calls(), 1);
    press_exit();
}

TEST_F(WeatherSession, ACityWhoseAnswerHasDaysButNoCurrentConditionsShowsItsDays)
{
    write_cities({ TOKYO }, true);
    start_feed({ TOKYO });
    start_weather();
    expect_picture("days_without_conditions_480x640");
    std::string file = TestFolders::read_file(folders().app() + "/downloads/_JAXX0085.xml");
    EXPECT_NE(file.find("temp=\"-1000\""), std::string::npos) << file;
    EXPECT_EQ(count_of(file, "<Weather "), 2u) << file;
    press_exit();
}

TEST_F(WeatherSession, ACityWhoseFetchFailsShowsWhyAndStopsWaiting)
{
    // No feed server answers (the session's own closed port): Berlin keeps its old forecast, and
    // its last-update line says the update failed.
    write_cities({ BERLIN }, true);
    start_weather();
    expect_picture("fetch_failed_480x640");
    press_exit();
    std::string record = TestFolders::read_file(folders().app() + "/downloads/_GMXX0007.failed");
    EXPECT_NE(record.find("reason=\"no-connection\""), std::string::npos) << record;

    // Once more with the log: one request, one failed try, and the page stops waiting for it.
    enable_log();
    start_weather();
    ASSERT_TRUE(wait_until([&] { return weather_log().find("the fetch for GMXX0007 failed") != std::string::npos; }, WINDOW_LIMIT))
        << weather_log();
    std::this_thread::sleep_for(1500ms);
    std::string log = weather_log();
    EXPECT_EQ(count_of(log, "WeatherView::reload_weather step 7 (start daemon)\n"), 1u) << log;
    EXPECT_EQ(count_of(log, "WeatherView::life_cycle the fetch for GMXX0007 failed: no-connection 0\n"), 1u) << log;
    EXPECT_EQ(count_of(log, "Need reload for 0 is false\n"), 1u) << log;
    press_exit();
}

}
