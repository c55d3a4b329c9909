/*
 * Takes recorded upstream answers through the whole path, from JSON by way of read_upstream_answer
 * and write_feed to XML, and parses that XML again to check what a reader of the feed would see.
 * Most tests render one recording for a place and compare attributes as text, since rounding,
 * missing values and date forms are part of the feed's contract. The last test calls the date and
 * zone helpers directly.
 */
#include "gateway/FeedWriter.h"

#include "tests/gateway/LoopbackUpstream.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <vector>

using namespace std::chrono;

namespace {

const Place berlin { "GMXX0007", 52.52437, 13.41053, "DE", "Berlin" };

struct Feed {
    // Owns the tree. The nodes below are only handles into it, so they are valid no longer than
    // this Feed.
    pugi::xml_document document;
    pugi::xml_node channel;
    pugi::xml_node item;
    pugi::xml_node condition;
    std::vector<pugi::xml_node> days;
};

// Parses a feed as the fetcher walks it: rss, channel, item, then the yweather elements.
std::unique_ptr<Feed> parse(const std::string& text)
{
    auto feed = std::make_unique<Feed>();
    pugi::xml_parse_result result = feed->document.load_string(text.c_str());
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(result) << result.description() << "\n" << text;
    // A missing element gives a null node, and looking for children of a null node gives null
    // again. An absent block therefore ends as a handle that tests false, not as a crash.
    feed->channel = feed->document.child("rss").child("channel");
    feed->item = feed->channel.child("item");
    feed->condition = feed->item.child("yweather:condition");
    for (pugi::xml_node day : feed->item.children("yweather:forecast"))
        feed->days.push_back(day);
    return feed;
}

// When the recording can't be read, the failure is reported and an empty forecast is rendered, so
// the missing optional is never dereferenced.
std::unique_ptr<Feed> render(const Place& place, const std::string& answer, TemperatureUnit unit)
{
    UpstreamReading reading = read_upstream_answer(recorded(answer));
    EXPECT_TRUE(reading.forecast) << reading.error;
    return parse(write_feed(place, reading.forecast ? *reading.forecast : UpstreamForecast {}, unit));
}

// The fallback text tells an attribute that is absent from one that is present but empty, such as
// the region of a place without one.
std::string attribute(pugi::xml_node node, const char* name)
{
    return node.attribute(name).as_string("(none)");
}

TEST(FeedWriter, WritesTheOldFeedWithAttribution)
{
    auto feed = render(berlin, "berlin_celsius.json", TemperatureUnit::Celsius);
    pugi::xml_node rss = feed->document.child("rss");
    EXPECT_EQ(attribute(rss, "version"), "2.0");
    EXPECT_EQ(attribute(rss, "xmlns:yweather"), "http://xml.weather.yahoo.com/ns/rss/1.0");
    EXPECT_EQ(attribute(rss, "xmlns:geo"), "http://www.w3.org/2003/01/geo/wgs84_pos#");
    for (const char* part : { "title", "link", "description" })
        EXPECT_NE(std::string(feed->channel.child_value(part)).find(part == std::string("link") ? "open-meteo.com" : "Weather data by Open-Meteo.com"), std::string::npos) << part;
    EXPECT_NE(std::string(feed->channel.child_value("description")).find("CC BY 4.0"), std::string::npos);
    EXPECT_EQ(attribute(feed->channel.child("yweather:location"), "city"), "Berlin");
    EXPECT_EQ(attribute(feed->channel.child("yweather:location"), "country"), "DE");
    EXPECT_EQ(attribute(feed->channel.child("yweather:units"), "temperature"), "C");
    EXPECT_EQ(attribute(feed->channel.child("yweather:astronomy"), "sunrise"), "8:12 am");
    EXPECT_EQ(attribute(feed->channel.child("yweather:astronomy"), "sunset"), "3:53 pm");
    // Coordinates are rounded to four decimals: 52.52437 gives 52.5244 and 13.41053 gives 13.4105.
    EXPECT_EQ(std::string(feed->item.child_value("geo:lat")), "52.5244");
    EXPECT_EQ(std::string(feed->item.child_value("geo:long")), "13.4105");
    EXPECT_EQ(std::string(feed->item.child_value("pubDate")), "Fri, 18 Dec 2026 10:15 am CET");

    EXPECT_EQ(attribute(feed->condition, "text"), "Cloudy");
    EXPECT_EQ(attribute(feed->condition, "code"), "26");
    EXPECT_EQ(attribute(feed->condition, "temp"), "3"); // 2.5 rounds away from zero
    EXPECT_EQ(attribute(feed->condition, "date"), "Fri, 18 Dec 2026 10:15 am CET");

    struct Day {
        const char *day, *date, *low, *high, *text, *code;
    };
    // Halves go away from zero on both sides of it: on Friday a low of -0.5 gives -1 and a high of
    // 4.5 gives 5, and Monday's high of -2.5 gives -3.
    const Day expected[] = {
        { "Fri", "18 Dec 2026", "-1", "5", "Cloudy", "26" },
        { "Sat", "19 Dec 2026", "0", "3", "Showers", "11" },
        { "Sun", "20 Dec 2026", "-4", "-1", "Light Snow Showers", "14" },
        { "Mon", "21 Dec 2026", "-7", "-3", "Sunny", "32" },
        { "Tue", "22 Dec 2026", "-1", "1", "Foggy", "20" },
    };
    ASSERT_EQ(feed->days.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(attribute(feed->days[i], "day"), expected[i].day) << i;
        EXPECT_EQ(attribute(feed->days[i], "date"), expected[i].date) << i;
        EXPECT_EQ(attribute(feed->days[i], "low"), expected[i].low) << i;
        EXPECT_EQ(attribute(feed->days[i], "high"), expected[i].high) << i;
        EXPECT_EQ(attribute(feed->days[i], "text"), expected[i].text) << i;
        EXPECT_EQ(attribute(feed->days[i], "code"), expected[i].code) << i;
    }
}

// The order shows in the first day's high: 4.5 °C is 40.1 °F and gives 40, whereas rounding to 5
// °C first would give 41 °F.
TEST(FeedWriter, FahrenheitIsConvertedBeforeRounding)
{
    auto feed = render(berlin, "berlin_celsius.json", TemperatureUnit::Fahrenheit);
    EXPECT_EQ(attribute(feed->channel.child("yweather:units"), "temperature"), "F");
    EXPECT_EQ(attribute(feed->condition, "temp"), "37"); // 2.5 °C = 36.5 °F
    ASSERT_EQ(feed->days.size(), 5u);
    EXPECT_EQ(attribute(feed->days[0], "high"), "40"); // 40.1
    EXPECT_EQ(attribute(feed->days[0], "low"), "31");  // 31.1
    EXPECT_EQ(attribute(feed->days[3], "high"), "28"); // 27.5
    EXPECT_EQ(attribute(feed->days[3], "low"), "19");  // 19.04
}

TEST(FeedWriter, AnAnswerInFahrenheitAskedForInCelsius)
{
    const Place new_york { "USNY0996", 40.71427, -74.00597, "US", "New York City" };
    auto celsius = render(new_york, "newyork_fahrenheit.json", TemperatureUnit::Celsius);
    // The same reading gives 51 in Fahrenheit further down. Converting that rounded 51 would give
    // 10.6 and so 11, which means the conversion must start from the unrounded value.
    EXPECT_EQ(attribute(celsius->condition, "temp"), "10");
    EXPECT_EQ(attribute(celsius->condition, "code"), "31"); // clear, by night
    EXPECT_EQ(attribute(celsius->condition, "text"), "Clear");
    EXPECT_EQ(attribute(celsius->condition, "date"), "Fri, 18 Dec 2026 4:15 am EST");
    ASSERT_EQ(celsius->days.size(), 3u);
    EXPECT_EQ(attribute(celsius->days[0], "high"), "5");
    EXPECT_EQ(attribute(celsius->days[0], "low"), "-5");
    EXPECT_EQ(attribute(celsius->days[0], "code"), "34"); // forecast days use the day variant
    EXPECT_EQ(attribute(celsius->days[2], "low"), "-21"); // -4.9 °F = -20.5 °C
    auto fahrenheit = render(new_york, "newyork_fahrenheit.json", TemperatureUnit::Fahrenheit);
    EXPECT_EQ(attribute(fahrenheit->condition, "temp"), "51");
    EXPECT_EQ(attribute(fahrenheit->days[2], "low"), "-5");
}

// A null in the answer must not turn into 0, which is a real temperature. The attribute is dropped
// instead, while a missing weather code still gets a value, 3200. The day itself stays in the list
// with whatever else is known about it.
TEST(FeedWriter, MissingValuesLeaveTheirAttributeOut)
{
    const Place paris { "FRXX0076", 48.85341, 2.3488, "FR", "Paris" };
    auto feed = render(paris, "paris_nulls.json", TemperatureUnit::Celsius);
    ASSERT_TRUE(feed->condition);
    EXPECT_FALSE(feed->condition.attribute("temp"));
    EXPECT_EQ(attribute(feed->condition, "code"), "3200");
    EXPECT_EQ(attribute(feed->condition, "text"), "Not Available");
    ASSERT_EQ(feed->days.size(), 3u);
    EXPECT_FALSE(feed->days[1].attribute("high"));
    EXPECT_EQ(attribute(feed->days[1], "low"), "1");
    EXPECT_EQ(attribute(feed->days[1], "code"), "3200");
    EXPECT_FALSE(feed->days[2].attribute("low"));
    EXPECT_EQ(attribute(feed->days[2], "high"), "2"); // 1.5
}

// The current conditions and the daily forecast are independent: either may be absent and the
// other is still written in full.
TEST(FeedWriter, ABlockTheUpstreamLeftOutIsLeftOut)
{
    const Place moscow { "RSXX0063", 55.75222, 37.61556, "RU", "Moscow" };
    auto current_only = render(moscow, "moscow_current_only.json", TemperatureUnit::Celsius);
    EXPECT_TRUE(current_only->days.empty());
    EXPECT_EQ(attribute(current_only->condition, "temp"), "-13"); // -12.5
    EXPECT_EQ(attribute(current_only->condition, "code"), "46");
    EXPECT_EQ(attribute(current_only->condition, "date"), "Fri, 18 Dec 2026 12:30 am MSK");

    const Place tokyo { "JAXX0085", 35.6895, 139.69171, "JP", "Tokyo" };
    auto daily_only = render(tokyo, "tokyo_daily_only.json", TemperatureUnit::Celsius);
    EXPECT_FALSE(daily_only->condition);
    // The publication date comes from the time of the current conditions, so it goes when they do.
    EXPECT_FALSE(daily_only->item.child("pubDate"));
    ASSERT_EQ(daily_only->days.size(), 2u);
    EXPECT_EQ(attribute(daily_only->days[0], "high"), "13");
    EXPECT_EQ(attribute(daily_only->days[1], "code"), "3");
}

TEST(FeedWriter, NamesFromTheTableAreEscaped)
{
    const Place odd { "ITXX0001", 45.0, 7.0, "IT", "Bread & <Salt> \"Town\"" };
    auto feed = render(odd, "berlin_celsius.json", TemperatureUnit::Celsius);
    // Compared after parsing, so equality shows that the escaped characters decode to the very
    // name that went in.
    EXPECT_EQ(attribute(feed->channel.child("yweather:location"), "city"), "Bread & <Salt> \"Town\"");
    EXPECT_NE(std::string(feed->channel.child_value("title")).find("Bread & <Salt>"), std::string::npos);
    // Trailing zeros are cut, but one decimal stays even for whole degrees.
    EXPECT_EQ(std::string(feed->item.child_value("geo:lat")), "45.0");
}

TEST(FeedWriter, TheLocationIsTakenApartFromTheTablesName)
{
    struct Case {
        Place place;
        const char *city, *region, *country, *title_starts;
    };
    // The name is split at its commas: the first part is the city, the last the country, and a
    // middle one the region. A country in the name wins over the code, so "Singapore" is used and
    // not SG. A name without commas takes the code as its country, and an empty name falls back to
    // the place's id as the city.
    const Case cases[] = {
        { { "USCA1116", 37.4, -122.0, "US", "Sunnyvale, California, United States" }, "Sunnyvale", "California", "United States", "Sunnyvale, California, United States - " },
        { { "SGXX0001", 1.3, 103.8, "SG", "Singapore, Singapore" }, "Singapore", "", "Singapore", "Singapore, Singapore - " },
        { { "GMXX0007", 52.5, 13.4, "DE", "Berlin" }, "Berlin", "", "DE", "Berlin, DE - " },
        { { "XXXX0001", 0, 0, "", "" }, "XXXX0001", "", "", "XXXX0001 - " },
    };
    for (const Case& c : cases) {
        auto feed = render(c.place, "berlin_celsius.json", TemperatureUnit::Celsius);
        pugi::xml_node location = feed->channel.child("yweather:location");
        EXPECT_EQ(attribute(location, "city"), c.city) << c.place.name;
        EXPECT_EQ(attribute(location, "region"), c.region) << c.place.name;
        EXPECT_EQ(attribute(location, "country"), c.country) << c.place.name;
        // A search from the end limited to position 0 matches only a prefix, so the title may go
        // on after the dash.
        EXPECT_EQ(std::string(feed->channel.child_value("title")).rfind(c.title_starts, 0), 0u) << feed->channel.child_value("title");
    }
}

TEST(FeedDates, TheOldFeedsForms)
{
    // Builds a local time on a day of December 2026.
    auto at = [](unsigned d, int hour, int minute) { return local_days { year { 2026 } / 12 / d } + hours { hour } + minutes { minute }; };
    // The twelve-hour clock has no hour 0: midnight and noon are both written as 12, told apart by
    // am and pm.
    EXPECT_EQ(feed_clock_time(at(18, 0, 5)), "12:05 am");
    EXPECT_EQ(feed_clock_time(at(18, 9, 49)), "9:49 am");
    EXPECT_EQ(feed_clock_time(at(18, 12, 0)), "12:00 pm");
    EXPECT_EQ(feed_clock_time(at(18, 23, 59)), "11:59 pm");
    EXPECT_EQ(feed_observation_date(at(2, 13, 7), "GMT+5:30"), "Wed, 2 Dec 2026 1:07 pm GMT+5:30");
    EXPECT_EQ(feed_day_date(local_days { year { 2006 } / 3 / 5 }), "5 Mar 2006");
    EXPECT_EQ(zone_name_for_offset(19800), "GMT+5:30");
    // The sign covers hours and minutes together: -12600 seconds is 3 h 30 min behind, so -3:30,
    // not -4 with 30 added back. Whole hours leave the minutes out, as -10 shows.
    EXPECT_EQ(zone_name_for_offset(-12600), "GMT-3:30");
    EXPECT_EQ(zone_name_for_offset(-36000), "GMT-10");

    EXPECT_EQ(parse_iso_local_time("2024-02-29T23:59:30"), local_days { year { 2024 } / 2 / 29 } + hours { 23 } + minutes { 59 } + seconds { 30 });
    // Refused are a 29 February in a common year, hour 24, a space for the T, an hour without
    // minutes, a two-digit year, a zone suffix and year 0.
    for (const char* bad : { "2023-02-29", "2026-12-18T24:00", "2026-12-18 10:00", "2026-12-18T10", "26-12-18", "2026-12-18T10:00Z", "0000-01-01" })
        EXPECT_FALSE(parse_iso_local_time(bad)) << bad;
}

}
