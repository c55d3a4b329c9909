// The feed's text decoding and its day dates.

#include "fetcher/FeedConversion.h"
#include "tests/support/CalendarDates.h"

#include <gtest/gtest.h>

static String decode(std::string_view bytes)
{
    return decode_utf8(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

TEST(DecodeUtf8, DecodesEachSequenceLengthAndStopsAtTheFirstBrokenOne)
{
    struct Case { std::string_view bytes; String expected; };
    const Case cases[] = {
        { "Zurich", u"Zurich" },
        { "Z\xC3\xBCrich \xE2\x84\x83", u"Z\u00FCrich \u2103" },
        // Four-byte and longer forms are truncated to 16 bits, not made into surrogate pairs.
        { "\xF0\x9F\x98\x80!", String(1, static_cast<char16_t>(0x1F600 & 0xFFFF)) + u"!" },
        { "\xF8\x88\x80\x80\x80", String(1, static_cast<char16_t>(0x200000 & 0xFFFF)) },
        { "\xFC\x84\x80\x80\x80\x80", String(1, static_cast<char16_t>(0x4000000 & 0xFFFF)) },
        // A body cut inside a sequence keeps everything before it.
        { "-5 \xC2\xB0\xE2\x84", u"-5 \u00B0" },
        { "ok\xC3", u"ok" },
        // A byte that cannot lead, or a lead followed by a non-continuation byte, ends decoding.
        { "ab\x80" "cd", u"ab" },
        { "ab\xFE" "cd", u"ab" },
        { "ab\xFF" "cd", u"ab" },
        { "ab\xC3" "cd", u"ab" },
        { "", u"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes), c.expected) << to_utf8(c.expected);
}

TEST(DayDate, ReadsDayMonthAndYearOfTheFeedsDates)
{
    EXPECT_EQ(day_date(u"5 Mar 2006"), date_at(2006, 3, 5));
    EXPECT_EQ(day_date(u"15 Mar 2006"), date_at(2006, 3, 15));
    EXPECT_EQ(day_date(u"31 Dec 2026"), date_at(2026, 12, 31));
    EXPECT_EQ(day_date(u"1 Jan 2027 whatever follows"), date_at(2027, 1, 1));
    EXPECT_TRUE(day_date(u"5 Mar 2006").is_available());
    CalendarFields fields = day_date(u"29 Feb 2008").to_fields();
    EXPECT_EQ(fields.hour, 0);
    EXPECT_EQ(fields.minute, 0);
    EXPECT_EQ(fields.seconds, 0.0);
}

TEST(DayDate, GivesNoDateForWhatIsNotOne)
{
    for (const char16_t* text : { u"5 mar 2006", u"5 March2006", u"32 Mar 2006", u"", u"Mar 2006",
             u"30 Feb 2006", u"99999999999999 Mar 2006", u"\uFFFF\uFFFF Jan \uFFFF" })
        EXPECT_FALSE(day_date(text).is_available()) << to_utf8(text);
}
