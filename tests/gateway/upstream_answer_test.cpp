/*
 * Checks how read_upstream_answer turns a JSON weather answer into an UpstreamForecast, or into an
 * error when there is no forecast in it. Recorded answers cover the spellings, units and time
 * formats that are accepted, and bodies written inline cover the odd and broken ones. Times are
 * compared in the place's local time, after the answer's offset has been applied. The last test
 * feeds the forecast on to answer_distance_km, which compares the point named in the answer with
 * the place asked for.
 */
#include "gateway/UpstreamAnswer.h"

#include "tests/gateway/LoopbackUpstream.h"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

// Builds on local_days, not sys_days, so that the expected value is wall-clock time at the place
// and no zone conversion enters the comparison.
PlaceTime at(int y, unsigned m, unsigned d, int hour, int minute)
{
    return local_days { year { y } / m / d } + hours { hour } + minutes { minute };
}

PlaceDay on(int y, unsigned m, unsigned d)
{
    return local_days { year { y } / m / d };
}

UpstreamForecast read_recorded(const std::string& name)
{
    // A failed read is reported here with its error and then yields an empty forecast, because the
    // fatal ASSERT macros cannot be used in a function that returns a value. Callers therefore
    // check for current or the number of days before they look inside.
    UpstreamReading reading = read_upstream_answer(recorded(name));
    EXPECT_TRUE(reading.forecast) << name << ": " << reading.error;
    return reading.forecast ? *reading.forecast : UpstreamForecast {};
}

TEST(UpstreamAnswer, ReadsTheCurrentAnswerWithItsDays)
{
    UpstreamForecast f = read_recorded("berlin_celsius.json");
    ASSERT_TRUE(f.current);
    EXPECT_EQ(f.current->time, at(2026, 12, 18, 10, 15));
    ASSERT_TRUE(f.current->temperature);
    EXPECT_DOUBLE_EQ(f.current->temperature->value, 2.5);
    EXPECT_EQ(f.current->temperature->unit, TemperatureUnit::Celsius);
    // The code is compared as the plain WMO number; a missing one is marked by NO_WMO_CODE, not by
    // an empty optional.
    EXPECT_EQ(f.current->wmo_code, 3);
    EXPECT_TRUE(f.current->day);
    EXPECT_EQ(f.zone, "CET");
    EXPECT_EQ(f.utc_offset_seconds, 3600);
    ASSERT_EQ(f.days.size(), 5u);
    EXPECT_EQ(f.days[0].date, on(2026, 12, 18));
    EXPECT_EQ(f.days[4].date, on(2026, 12, 22));
    EXPECT_EQ(f.days[1].wmo_code, 61);
    EXPECT_DOUBLE_EQ(f.days[2].high->value, -0.5);
    EXPECT_DOUBLE_EQ(f.days[3].low->value, -7.2);
    EXPECT_EQ(f.days[0].sunset, at(2026, 12, 18, 15, 53));
}

TEST(UpstreamAnswer, KeepsTheDeclaredFahrenheit)
{
    UpstreamForecast f = read_recorded("newyork_fahrenheit.json");
    ASSERT_TRUE(f.current && f.current->temperature);
    EXPECT_EQ(f.current->temperature->unit, TemperatureUnit::Fahrenheit);
    // 50.5 °F is 10.28 °C: never 51 °C, never 50 °F.
    EXPECT_EQ(f.current->temperature->whole_degrees(TemperatureUnit::Celsius), 10);
    // The stored value stays in Fahrenheit and is rounded only on request: 50.5 goes up to 51.
    // Rounding before converting would give (51 - 32) * 5 / 9 = 10.56, hence the wrong 11 °C.
    EXPECT_EQ(f.current->temperature->whole_degrees(TemperatureUnit::Fahrenheit), 51);
    ASSERT_EQ(f.days.size(), 3u);
    EXPECT_EQ(f.days[0].high->whole_degrees(TemperatureUnit::Celsius), 5);
    EXPECT_EQ(f.days[0].low->whole_degrees(TemperatureUnit::Celsius), -5);
    EXPECT_FALSE(f.current->day);
}

TEST(UpstreamAnswer, ReadsTheOlderSpellings)
{
    UpstreamForecast f = read_recorded("sydney_current_weather.json");
    ASSERT_TRUE(f.current);
    ASSERT_TRUE(f.current->temperature);
    EXPECT_DOUBLE_EQ(f.current->temperature->value, 24.3);
    EXPECT_EQ(f.current->wmo_code, 2);
    EXPECT_EQ(f.current->time, at(2026, 12, 18, 20, 0));
    EXPECT_EQ(f.zone, "AEDT");
    // Seven days offered, five taken; the daily weathercode spelling too.
    ASSERT_EQ(f.days.size(), 5u);
    EXPECT_EQ(f.days[2].wmo_code, 96);
    EXPECT_EQ(f.days[4].date, on(2026, 12, 22));
}

TEST(UpstreamAnswer, UnixTimesGetThePlacesOffset)
{
    UpstreamForecast f = read_recorded("delhi_unixtime.json");
    ASSERT_TRUE(f.current);
    EXPECT_EQ(f.current->time, at(2026, 12, 18, 14, 45));
    ASSERT_EQ(f.days.size(), 5u);
    // The offset matters for dates too: midnight in Delhi is 18:30 UTC on the day before, so
    // without the added 5:30 each day would be dated one too early.
    EXPECT_EQ(f.days[0].date, on(2026, 12, 18));
    EXPECT_EQ(f.days[4].date, on(2026, 12, 22));
    EXPECT_EQ(f.days[0].sunrise, at(2026, 12, 18, 7, 8));
    EXPECT_EQ(f.days[1].sunset, at(2026, 12, 19, 17, 29));
}

TEST(UpstreamAnswer, IsoTimesWithAZoneAreMovedIntoThePlacesZone)
{
    // A mirror that writes UTC ("Z") or another offset: 09:15Z and 14:45+05:30 are both
    // 10:15 in Berlin.
    for (const char* time : { "2026-12-18T09:15Z", "2026-12-18T14:45:00+05:30", "2026-12-18T04:15-05:00", "2026-12-18T10:15" }) {
        // The offset of 3600 seconds is the place's own. "04:15-05:00" becomes 09:15 UTC and then
        // 10:15 local, while the last time names no zone and is taken as local already.
        std::string body = std::string(R"({"utc_offset_seconds":3600,"current":{"time":")") + time + R"(","temperature_2m":1}})";
        UpstreamReading reading = read_upstream_answer(body);
        ASSERT_TRUE(reading.forecast && reading.forecast->current) << time;
        EXPECT_EQ(reading.forecast->current->time, at(2026, 12, 18, 10, 15)) << time;
    }
    // A zone without a time of day, an offset hour of one digit, letters in the offset or a lone
    // "Z" make the time unreadable. Only the time is lost; the current block itself is still
    // there.
    for (const char* time : { "2026-12-18Z", "2026-12-18T10:15+5:30", "2026-12-18T10:15+ab:cd", "Z" }) {
        std::string body = std::string(R"({"current":{"time":")") + time + R"("}})";
        UpstreamReading reading = read_upstream_answer(body);
        ASSERT_TRUE(reading.forecast && reading.forecast->current) << time;
        EXPECT_FALSE(reading.forecast->current->time) << time;
    }
}

TEST(UpstreamAnswer, NullsLeaveOnlyTheirOwnValueOut)
{
    UpstreamForecast f = read_recorded("paris_nulls.json");
    ASSERT_TRUE(f.current);
    EXPECT_FALSE(f.current->temperature);
    EXPECT_EQ(f.current->wmo_code, NO_WMO_CODE);
    EXPECT_EQ(f.current->time, at(2026, 12, 18, 12, 0));
    ASSERT_EQ(f.days.size(), 3u);
    EXPECT_EQ(f.days[1].wmo_code, NO_WMO_CODE);
    // The null high must not shift the columns: the same day keeps its low of 1.1, and the day
    // after it keeps its own code.
    EXPECT_FALSE(f.days[1].high);
    ASSERT_TRUE(f.days[1].low);
    EXPECT_DOUBLE_EQ(f.days[1].low->value, 1.1);
    EXPECT_FALSE(f.days[1].sunrise);
    EXPECT_FALSE(f.days[2].low);
    EXPECT_EQ(f.days[2].wmo_code, 73);
}

TEST(UpstreamAnswer, WithoutIsDayTheSunDecides)
{
    // 17:30 in London, sunset at 15:51: night.
    UpstreamForecast london = read_recorded("london_no_is_day.json");
    ASSERT_TRUE(london.current);
    EXPECT_FALSE(london.current->day);
    // Polar night: no sunrise or sunset at all, so it counts as day; no zone name given, so
    // one is made from the offset.
    UpstreamForecast tromso = read_recorded("tromso_polar_night.json");
    ASSERT_TRUE(tromso.current);
    EXPECT_TRUE(tromso.current->day);
    // The offset is one hour east of Greenwich, so the made-up name is "GMT+1"; an offset of 0
    // gives plain "GMT", as a later test shows.
    EXPECT_EQ(tromso.zone, "GMT+1");
}

TEST(UpstreamAnswer, EitherBlockAloneIsAnAnswer)
{
    UpstreamForecast moscow = read_recorded("moscow_current_only.json");
    EXPECT_TRUE(moscow.current);
    // has_daily tells whether there was a daily block at all, which an empty list of days alone
    // would not say.
    EXPECT_FALSE(moscow.has_daily);
    EXPECT_TRUE(moscow.days.empty());
    UpstreamForecast tokyo = read_recorded("tokyo_daily_only.json");
    EXPECT_FALSE(tokyo.current);
    EXPECT_TRUE(tokyo.has_daily);
    EXPECT_EQ(tokyo.days.size(), 2u);
}

TEST(UpstreamAnswer, RefusesWhatIsNoForecast)
{
    struct Case {
        const char* what;
        std::string body;
        const char* error_holds;
    };
    // The first case expects the upstream's own reason to reach our error text, so the misspelt
    // field name must be found in it. The last has both block names but neither is an object, and
    // it fails like an answer with no blocks.
    const Case cases[] = {
        { "error answer", recorded("error_answer.json"), "tempeture_2m" },
        { "not JSON", "<html>Bad gateway</html>", "not a JSON object" },
        { "a JSON array", "[1,2,3]", "not a JSON object" },
        { "empty", "", "not a JSON object" },
        { "nothing useful", R"({"latitude":1,"longitude":2})", "neither" },
        { "blocks of the wrong type", R"({"current":[1],"daily":"x"})", "neither" },
    };
    for (const Case& c : cases) {
        UpstreamReading reading = read_upstream_answer(c.body);
        EXPECT_FALSE(reading.forecast) << c.what;
        // Only a fragment of the message is compared, so its wording can change as long as the
        // telling part stays.
        EXPECT_NE(reading.error.find(c.error_holds), std::string::npos) << c.what << ": " << reading.error;
    }
}

TEST(UpstreamAnswer, OddValuesAreDroppedNotTrusted)
{
    // A unit we do not know is never taken for Celsius; a code that is not a whole number is
    // no code; times that do not read leave the day out; absurd offsets count as none.
    UpstreamReading reading = read_upstream_answer(R"({
        "utc_offset_seconds": 9999999,
        "current_units": {"temperature_2m": "K"},
        "current": {"time": "2026-13-01T10:00", "temperature_2m": 280.0, "weather_code": 2.5, "is_day": true},
        "daily": {"time": ["2026-12-18", "someday", 1797532200], "weather_code": [3, 1, "2"],
                  "temperature_2m_max": [1e300, 2, 3], "temperature_2m_min": [true]}})");
    // Bad values cost only themselves, so the answer as a whole is still accepted.
    ASSERT_TRUE(reading.forecast);
    const UpstreamForecast& f = *reading.forecast;
    EXPECT_EQ(f.utc_offset_seconds, 0);
    EXPECT_EQ(f.zone, "GMT");
    ASSERT_TRUE(f.current);
    EXPECT_FALSE(f.current->temperature);
    EXPECT_FALSE(f.current->time);
    EXPECT_EQ(f.current->wmo_code, NO_WMO_CODE);
    // Three times are listed and "someday" is dropped, so days[1] comes from the third column. Its
    // code is the string "2", which is not taken as a number; the 1 of the dropped day must not
    // slip into its place.
    ASSERT_EQ(f.days.size(), 2u);
    // 1e300 is a valid JSON number but no possible temperature, and the low below is a boolean.
    EXPECT_FALSE(f.days[0].high);
    EXPECT_FALSE(f.days[0].low);
    EXPECT_EQ(f.days[1].wmo_code, NO_WMO_CODE);
    EXPECT_EQ(f.days[1].date, on(2026, 12, 17)); // 18:30 UTC the day before, offset taken as 0
}

}

// The point an answer names, against the place asked for: the grid cell's centre is a few
// kilometres off; across the date line the distance is short too; an answer that names no
// point (or an impossible one) cannot be checked.
TEST(UpstreamAnswer, TellsHowFarTheAnswersPointIsFromThePlace)
{
    struct Case {
        const char* point;
        double latitude;
        double longitude;
        // Empty means that no distance can be told, which is different from a distance of 0.
        std::optional<double> km;
    } cases[] = {
        { R"("latitude":-33.875,"longitude":151.25,)", -33.86785, 151.20732, 4.0 },
        { R"("latitude":52.52,"longitude":13.419998,)", 40.71427, -74.00597, 6385.0 },
        { R"("latitude":10.0,"longitude":179.95,)", 10.0, -179.95, 11.0 },
        { R"("latitude":62.5,"longitude":13.4,)", 52.5, 13.4, 1112.0 },
        { "", 52.5, 13.4, std::nullopt },
        { R"("latitude":"52.5","longitude":13.4,)", 52.5, 13.4, std::nullopt },
        { R"("latitude":95,"longitude":13.4,)", 52.5, 13.4, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        // Each point text ends with its own comma, so it can stand before the current block, and
        // the empty one still leaves valid JSON. The temperature is there to make the answer a
        // forecast whatever the point says.
        UpstreamReading reading = read_upstream_answer(std::string("{") + c.point + R"("current":{"temperature_2m":3}})");
        ASSERT_TRUE(reading.forecast) << reading.error;
        std::optional<double> km = answer_distance_km(*reading.forecast, c.latitude, c.longitude);
        // A latitude given as a string or beyond 90 degrees yields no distance, yet the forecast
        // was still read above.
        ASSERT_EQ(km.has_value(), c.km.has_value());
        if (km) {
            // One kilometre of slack covers the rounded figures in the table. For the date line
            // case, 0.1 degree of longitude at latitude 10 is about 0.1 * 111.2 * 0.985 = 10.95
            // km; a plain difference of 359.9 degrees would be far off.
            EXPECT_NEAR(*km, *c.km, 1.0);
        }
    }
}
