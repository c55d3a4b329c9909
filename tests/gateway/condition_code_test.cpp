/*
 * Checks the two lookups behind the feed's weather condition: from a WMO code and the part of the
 * day to the feed's number, and from that number to its English name. Each test walks its own
 * fixed values, shares nothing with the other and needs no set-up. A number or code without a
 * match is expected to end at 3200, "Not Available".
 */
#include "gateway/ConditionCode.h"

#include <gtest/gtest.h>

namespace {

struct Mapping {
    int wmo;
    int day;
    int night;
};

TEST(ConditionCode, EveryWmoCodeMapsToItsFeedCodeByDayAndNight)
{
    const Mapping table[] = {
        { 0, 32, 31 }, { 1, 34, 33 }, { 2, 30, 29 }, { 3, 26, 26 },
        { 45, 20, 20 }, { 48, 20, 20 },
        { 51, 9, 9 }, { 53, 9, 9 }, { 55, 9, 9 }, { 56, 8, 8 }, { 57, 8, 8 },
        { 61, 11, 11 }, { 63, 12, 12 }, { 65, 12, 12 }, { 66, 10, 10 }, { 67, 10, 10 },
        { 71, 14, 14 }, { 73, 16, 16 }, { 75, 41, 41 }, { 77, 13, 13 },
        { 80, 40, 40 }, { 81, 11, 11 }, { 82, 12, 12 }, { 85, 42, 42 }, { 86, 46, 46 },
        { 95, 4, 4 }, { 96, 3, 3 }, { 99, 3, 3 },
        // Codes the upstream does not send, and "none given".
        { 4, 3200, 3200 }, { 50, 3200, 3200 }, { 97, 3200, 3200 }, { -1, 3200, 3200 }, { 3200, 3200, 3200 },
    };
    for (const Mapping& m : table) {
        EXPECT_EQ(feed_condition_code(m.wmo, DayPart::Day), m.day) << "WMO " << m.wmo << " by day";
        EXPECT_EQ(feed_condition_code(m.wmo, DayPart::Night), m.night) << "WMO " << m.wmo << " by night";
    }
}

TEST(ConditionCode, NamesAreTheOldFeedsEnglishNames)
{
    EXPECT_EQ(condition_text(32), "Sunny");
    EXPECT_EQ(condition_text(31), "Clear");
    EXPECT_EQ(condition_text(26), "Cloudy");
    EXPECT_EQ(condition_text(20), "Foggy");
    EXPECT_EQ(condition_text(41), "Heavy Snow");
    EXPECT_EQ(condition_text(46), "Snow Showers");
    EXPECT_EQ(condition_text(3), "Severe Thunderstorms");
    EXPECT_EQ(condition_text(47), "Isolated Thundershowers");
    EXPECT_EQ(condition_text(3200), "Not Available");
    // 48 is one above 47, which still has a name, and -1 lies below the range; both get the text
    // of 3200.
    EXPECT_EQ(condition_text(48), "Not Available");
    EXPECT_EQ(condition_text(-1), "Not Available");
}

}
