// From feed bodies to records, and the store with its "Top" values.

#include "fetcher/FeedConversion.h"
#include "runtime/Registry.h"
#include "tests/support/TestFolders.h"

#include "tests/support/CalendarDates.h"
#include "tests/support/CityCodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::string fixture(const std::string& name)
{
    return TestFolders::read_file(std::string(WEATHER_TEST_DATA) + "/fetcher/" + name);
}

// The record from a body, and whether the body counted as a feed.
City convert(std::string_view body, bool* is_feed = nullptr)
{
    City city;
    // The caller sets the code beforehand; load_from_yahoo() leaves it as it is, which
    // expect_defaults() relies on.
    city.city_code = code_of(u"SZXX0033");
    bool feed = load_from_yahoo(city, ByteBuffer(body));
    if (is_feed)
        *is_feed = feed;
    return city;
}

// The state of a record that took nothing from its body: the code set by convert() is still there
// and the rest is at its defaults.
void expect_defaults(const City& city)
{
    EXPECT_EQ(city.city_code.text(), u"SZXX0033");
    EXPECT_EQ(city.temp, NO_TEMPERATURE);
    EXPECT_EQ(city.code, NO_CONDITION);
    EXPECT_TRUE(city.rdate.empty());
    EXPECT_TRUE(city.days.empty());
    EXPECT_TRUE(city.city.empty());
}

TEST(LoadFromYahoo, TakesTheConditionAndTheDaysInFeedOrder)
{
    City city = convert(fixture("feed_three_days.xml"));
    // The current temperature comes from the condition element: -2 is neither the first day's high
    // of 1 nor its low of -4.
    EXPECT_EQ(city.temp, -2);
    EXPECT_EQ(city.code, 14);
    EXPECT_EQ(city.rdate, u"Wed, 15 Mar 2006 2:50 pm CET");
    EXPECT_TRUE(city.city.empty()) << "the fetcher never learns the name";
    // This has to be an ASSERT, because the loop below indexes three days.
    ASSERT_EQ(city.days.size(), 3u) << "the other children of item are not days";
    const ForecastDay expected[] = {
        { date_at(2006, 3, 15), 1, -4, 14 },
        { date_at(2006, 3, 16), 3, -5, 30 },
        { date_at(2006, 3, 17), 7, -1, 32 },
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(city.days[i].date, expected[i].date) << i;
        EXPECT_EQ(city.days[i].high, expected[i].high) << i;
        EXPECT_EQ(city.days[i].low, expected[i].low) << i;
        EXPECT_EQ(city.days[i].code, expected[i].code) << i;
    }
}

TEST(LoadFromYahoo, WhatTheFeedLacksKeepsItsDefault)
{
    // The first forecast has a bad date, a high that is no number and no code, yet it still counts
    // as a day. The second lacks the yweather: prefix and is left out, hence one day and not two.
    City no_condition = convert(
        "<rss><channel><item>"
        "<yweather:forecast date=\"5 mar 2006\" high=\"x\" low=\"-3\"/>"
        "<forecast date=\"5 Mar 2006\" high=\"9\"/>"
        "</item></channel></rss>");
    EXPECT_EQ(no_condition.temp, NO_TEMPERATURE);
    EXPECT_EQ(no_condition.code, NO_CONDITION);
    ASSERT_EQ(no_condition.days.size(), 1u);
    EXPECT_EQ(no_condition.days[0].date, DateTime()) << "a month in lower case makes no date";
    EXPECT_EQ(no_condition.days[0].high, NO_TEMPERATURE);
    EXPECT_EQ(no_condition.days[0].low, -3);
    EXPECT_EQ(no_condition.days[0].code, NO_CONDITION);

    // The walk goes rss, channel, item: a condition anywhere else is not the feed's.
    City misplaced = convert("<rss><item><yweather:condition temp=\"5\" code=\"3\"/></item></rss>");
    expect_defaults(misplaced);
}

TEST(LoadFromYahoo, ABodyThatDoesNotParseGivesTheDefaults)
{
    std::string feed = fixture("feed_three_days.xml");
    // Cut in the middle of the two bytes of the first "ü": decoding keeps what comes before,
    // and that text is no longer a whole document.
    size_t umlaut = feed.find("\xC3\xBC");
    ASSERT_NE(umlaut, std::string::npos);
    for (std::string_view body : { std::string_view(feed).substr(0, umlaut + 1), std::string_view("Service Unavailable"),
             std::string_view(""), std::string_view("<rss><channel><item><yweather:condition temp=\"5\"") }) {
        // Starts as true, so the check below passes only if the conversion really wrote false. The
        // last body names a temperature of 5 before it breaks off, and not even that may reach the
        // record.
        bool is_feed = true;
        expect_defaults(convert(body, &is_feed));
        EXPECT_FALSE(is_feed) << body.substr(0, 40);
    }
}

TEST(LoadFromYahoo, ABodyIsAFeedWhenItsItemHoldsTheConditionOrAForecastDay)
{
    struct Case { const char* body; bool is_feed; };
    const Case cases[] = {
        { "<rss><channel><item><yweather:condition/></item></channel></rss>", true },
        { "<rss><channel><item><yweather:condition code=\"26\"/><yweather:forecast/></item></channel></rss>", true },
        // Days without the current conditions (an upstream answer with no current block).
        { "<rss><channel><item><title>Tokyo</title><yweather:forecast date=\"5 Mar 2006\"/></item></channel></rss>", true },
        { "<rss><item><yweather:condition temp=\"5\" code=\"3\"/></item></rss>", false },
        { "<html><body>Sign in to the network</body></html>", false },
        // An error feed: the channel and its item, and no weather in it.
        { "<rss><channel><title>Error</title><item><title>City not found</title></item></channel></rss>", false },
        { "<rss><channel><item/></channel></rss>", false },
        // A query result that wraps the channel is not the feed itself.
        { "<query><results><channel><item><yweather:condition temp=\"5\"/></item></channel></results></query>", false },
        // A forecast day outside the item is not the feed's.
        { "<rss><channel><yweather:forecast date=\"5 Mar 2006\"/><item/></channel></rss>", false },
    };
    for (const Case& c : cases) {
        bool is_feed = !c.is_feed;
        convert(c.body, &is_feed);
        EXPECT_EQ(is_feed, c.is_feed) << c.body;
    }
    bool is_feed = false;
    convert(fixture("feed_three_days.xml"), &is_feed);
    EXPECT_TRUE(is_feed);
}

class StoreForecast : public ::testing::Test {
protected:
    City record(int32_t temp, int32_t code) const
    {
        City city;
        city.city_code = code_of(u"SZXX0033");
        city.request_date = DateTime::now();
        city.temp = temp;
        city.code = code;
        return city;
    }
    String top_temp() const
    {
        // A missing value leaves the text as it was, so "unset" tells "not written" apart from the
        // empty string that is stored when there is no temperature.
        String text = u"unset";
        reg_get_string(APPLICATION_KEY, u"TopTemp", text);
        return text;
    }
    uint32_t top_code() const
    {
        // Same idea as in top_temp(): 12345 survives only if TopCode was not written, and the case
        // table expects that number in those rows.
        uint32_t code = 12345;
        reg_get_dword(APPLICATION_KEY, u"TopCode", code);
        return code;
    }

    TestFolders m_folders { "Nimbor" };
};

TEST_F(StoreForecast, WritesTheTopValuesOnlyForTheTopCity)
{
    struct Case {
        const char16_t* top;       // nullptr: no value
        const char16_t* degree;    // "0", "1" or nullptr for no value
        int32_t temp;
        int32_t code;
        const char16_t* top_temp;  // nullptr: not written
        uint32_t top_code;
    };
    // Degree 0 means Fahrenheit: -20 * 9 / 5 + 32 = -4. Degree 1 or no value means Celsius, so 0
    // stays 0, and 12 gets a plus sign. NO_CONDITION reads back as 0xFFFFFFFF because the registry
    // value is unsigned. An empty Top behaves like a missing one.
    const Case cases[] = {
        { u"SZXX0033", u"0", -20, 34, u"-4\u00B0", 34 },
        { u"SZXX0033", nullptr, 0, 32, u"0\u00B0", 32 },
        { u"SZXX0033", u"1", 12, 30, u"+12\u00B0", 30 },
        { u"SZXX0033", u"0", NO_TEMPERATURE, NO_CONDITION, u"", 0xFFFFFFFFu },
        { u"szxx0033", u"1", 5, 3, nullptr, 12345 }, // compared exactly
        { u"GBXX0042", u"1", 5, 3, nullptr, 12345 },
        { u"", u"1", 5, 3, nullptr, 12345 },
        { nullptr, u"1", 5, 3, nullptr, 12345 },
    };
    for (const Case& c : cases) {
        // Every case starts from an empty registry.
        std::filesystem::remove(m_folders.registry() + "/HKEY_CURRENT_USER.reg");
        SCOPED_TRACE((c.top ? to_utf8(c.top) : "no Top") + " " + std::to_string(c.temp));
        if (c.top)
            reg_set_string(APPLICATION_KEY, u"Top", c.top);
        // Only the first character counts: "0" stores 0 and "1" stores 1, while nullptr leaves the
        // value out so that the default unit is tested.
        if (c.degree)
            reg_set_dword(APPLICATION_KEY, u"Degree", c.degree[0] == u'1');
        // Top and Degree must be in the registry before this call, since the store picks the city
        // and the unit from them.
        store_forecast(record(c.temp, c.code));
        EXPECT_EQ(top_temp(), c.top_temp ? String(c.top_temp) : String(u"unset"));
        EXPECT_EQ(top_code(), c.top_code);
        // The file is written whatever "Top" says.
        City read;
        // A fresh record with just the code, which is what load_from_xml() has to go by. The file
        // keeps the temperature in Celsius whatever the unit: in the first case -20 comes back
        // although TopTemp shows -4.
        read.city_code = code_of(u"SZXX0033");
        load_from_xml(read);
        EXPECT_EQ(read.temp, c.temp);
        EXPECT_EQ(read.code, c.code);
    }
}

} // namespace
