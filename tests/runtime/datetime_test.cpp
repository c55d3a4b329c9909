#include "runtime/DateTime.h"

#include "platform/Locale.h"
#include "tests/support/CalendarDates.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace {

// Ticks of 1 January 1970, 00:00: the Unix clock's start on the file-time scale.
constexpr int64_t UNIX_START = 116444736000000000;
// A tick is 100 nanoseconds, so an hour has 36,000,000,000 of them and a day 864,000,000,000.
constexpr int64_t DAY = 24 * DateTime::TICKS_PER_HOUR;

// Points TZ at a zone for one test and restores the old one.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        // Copied into a string before setenv runs, because the pointer from getenv may no longer
        // be valid once the environment changes.
        const char* old = std::getenv("TZ");
        // An unset TZ is kept apart from an empty one: m_saved then holds no value, and the
        // destructor removes the variable instead of setting it to nothing.
        if (old)
            m_saved = old;
        setenv("TZ", zone, 1);
        // The C library keeps the zone it read last; without tzset a conversion such as
        // localtime_r may go on using the old one.
        tzset();
    }
    // Objects of this class can be nested: each restores what it found, and the inner one is
    // destroyed first.
    ~TimeZone()
    {
        if (m_saved)
            setenv("TZ", m_saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_saved;
};

}

TEST(DateTimeFields, KnownTickCounts)
{
    EXPECT_EQ(date_at(1970, 1, 1).ticks(), UNIX_START);
    // One day of ticks at 2 January fixes tick 0 at 1 January 1601, 00:00.
    EXPECT_EQ(date_at(1601, 1, 2).ticks(), DAY);
    EXPECT_EQ(date_at(2000, 3, 1).ticks() - date_at(2000, 2, 28).ticks(), 2 * DAY); // 2000 is a leap year
    EXPECT_EQ(date_at(1900, 3, 1).ticks() - date_at(1900, 2, 28).ticks(), DAY);     // 1900 is not
    // The fraction goes into the ticks as well: 5.5 seconds at 10,000,000 ticks each are
    // 55,000,000.
    EXPECT_EQ(date_at(2006, 3, 15, 14, 7, 5.5).ticks(),
        date_at(2006, 3, 15).ticks() + 14 * DateTime::TICKS_PER_HOUR + 7 * DateTime::TICKS_PER_MINUTE + 55000000);
    // The last day the device's calendar knows.
    EXPECT_GT(date_at(30827, 12, 31, 23, 59).ticks(), 0);
}

TEST(DateTimeFields, ImpossibleFieldsGiveBaseZeroPlusSeconds)
{
    // Each row breaks one field only: month 0 and 13, day 32 and 0, 29 February in two common
    // years, 31 April, hour 24, minute 60, hour -1, and the years just outside 1601 to 30827. The
    // seconds are 7.5 throughout, so that the part that survives can be seen.
    const CalendarFields impossible[] = {
        { 2006, 0, 1, 0, 0, 7.5 }, { 2006, 13, 1, 0, 0, 7.5 }, { 2006, 1, 32, 0, 0, 7.5 },
        { 2006, 1, 0, 0, 0, 7.5 }, { 2007, 2, 29, 0, 0, 7.5 }, { 1900, 2, 29, 0, 0, 7.5 },
        { 2006, 4, 31, 0, 0, 7.5 }, { 2006, 1, 1, 24, 0, 7.5 }, { 2006, 1, 1, 0, 60, 7.5 },
        { 2006, 1, 1, -1, 0, 7.5 }, { 1600, 12, 31, 0, 0, 7.5 }, { 30828, 1, 1, 0, 0, 7.5 },
    };
    // The date is dropped but the seconds are still added: 0 + 7.5 * 10,000,000 = 75,000,000.
    for (const CalendarFields& fields : impossible)
        EXPECT_EQ(DateTime::from_fields(fields).ticks(), 75000000) << fields.year << "-" << fields.month << "-" << fields.day;
    // The counterpart to the rows above: a real leap day must not fall back to base 0, which
    // without seconds would give 0 ticks.
    EXPECT_NE(date_at(2008, 2, 29).ticks(), 0);
}

TEST(DateTimeFields, HugeSecondsSaturate)
{
    // Two steps have to saturate here: 1e300 seconds do not fit 64-bit ticks, and adding the date
    // to the largest tick count would overflow again.
    EXPECT_EQ(date_at(2006, 1, 1, 0, 0, 1e300).ticks(), std::numeric_limits<int64_t>::max());
    // Downwards only the seconds saturate. The smallest tick count plus the positive ticks of 2006
    // fits, so the sum stays above the minimum.
    EXPECT_EQ(date_at(2006, 1, 1, 0, 0, -1e300).ticks(), date_at(2006, 1, 1).ticks() + std::numeric_limits<int64_t>::min());
    // Month 13 gives base 0, so nothing is added to the saturated seconds and the minimum itself
    // comes out.
    EXPECT_EQ(DateTime::from_fields(CalendarFields { 2006, 13, 1, 0, 0, -1e300 }).ticks(), std::numeric_limits<int64_t>::min());
    // Seconds that are not a number count as none; converting such a double to an integer directly
    // would be undefined.
    EXPECT_EQ(date_at(2006, 1, 1, 0, 0, std::numeric_limits<double>::quiet_NaN()).ticks(), date_at(2006, 1, 1).ticks());
}

TEST(DateTimeFields, ToFieldsKeepsTheFraction)
{
    CalendarFields fields = date_at(2006, 3, 15, 14, 7, 5.25).to_fields();
    EXPECT_EQ(fields.year, 2006);
    EXPECT_EQ(fields.month, 3);
    EXPECT_EQ(fields.day, 15);
    EXPECT_EQ(fields.hour, 14);
    EXPECT_EQ(fields.minute, 7);
    // 5.25 has an exact binary form, so no rounding hides a lost fraction.
    EXPECT_DOUBLE_EQ(fields.seconds, 5.25);

    // Round trips over the whole range, leap days and year ends included.
    for (DateTime value : { date_at(1601, 1, 1, 0, 0, 0.5), date_at(1999, 12, 31, 23, 59, 59.75), date_at(2000, 2, 29, 12),
             date_at(2100, 3, 1), date_at(30827, 12, 31, 23, 59, 59) }) {
        // Compared in ticks, so that an error of 100 nanoseconds in either direction of the
        // conversion would show.
        EXPECT_EQ(DateTime::from_fields(value.to_fields()).ticks(), value.ticks()) << value.ticks();
    }
}

TEST(DateTimeFields, SetTimeOfDayKeepsTheDate)
{
    DateTime value = date_at(2008, 2, 29, 17, 45, 12.5);
    // The old 17:45:12.5 is replaced, not added to, and its half second goes too.
    EXPECT_EQ(value.set_time_of_day(0, 0, 0.0), date_at(2008, 2, 29));
    EXPECT_EQ(value.set_time_of_day(6, 30, 1.5), date_at(2008, 2, 29, 6, 30, 1.5));
}

TEST(DateTimeAges, MinutesAndHoursTruncateTowardZero)
{
    // The first argument is the later time. 59 minutes and 59.9 seconds are still 59 full minutes.
    EXPECT_EQ(minutes_between(date_at(2006, 3, 1, 10, 59, 59.9), date_at(2006, 3, 1, 10)), 59);
    EXPECT_EQ(minutes_between(date_at(2006, 3, 1, 11), date_at(2006, 3, 1, 10)), 60);
    // The same span with the arguments exchanged gives -59. Rounding down instead of toward zero
    // would give -60.
    EXPECT_EQ(minutes_between(date_at(2006, 3, 1, 10), date_at(2006, 3, 1, 10, 59, 59.9)), -59);
    EXPECT_EQ(minutes_between(date_at(2006, 3, 1, 10), date_at(2006, 3, 1, 11)), -60);
    EXPECT_EQ(hours_between(date_at(2006, 3, 1, 13, 59, 59), date_at(2006, 3, 1, 11)), 2);
    EXPECT_EQ(hours_between(date_at(2006, 3, 2, 11), date_at(2006, 3, 1, 11)), 24);
    EXPECT_EQ(hours_between(date_at(2006, 3, 1, 11), date_at(2006, 3, 1, 13, 59, 59)), -2);
}

TEST(DateTimeAges, ClampedNeverOverflowing)
{
    const DateTime latest(std::numeric_limits<int64_t>::max());
    const DateTime earliest(std::numeric_limits<int64_t>::min());
    // The difference of these two does not fit 64 bits, so it cannot simply be subtracted. Even
    // half of that span is about 15,372,286,728 minutes, far beyond the 32-bit result, hence the
    // second limit.
    EXPECT_EQ(minutes_between(latest, earliest), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(minutes_between(earliest, latest), std::numeric_limits<int32_t>::min());
    // 9,223,372,036,854,775,807 ticks divided by 36,000,000,000 are 256,204,778.8 hours, cut to
    // the whole hour.
    EXPECT_EQ(hours_between(latest, DateTime(0)), 256204778); // fits without clamping
    // A time that is not available is very old.
    EXPECT_GT(minutes_between(DateTime::now(), DateTime()), 60 * 24 * 365 * 400);
}

TEST(DateTimeWeekday, CountedFromTheFirstOf2006)
{
    struct Case {
        int32_t year, month, day;
        int weekday;
    };
    // Monday is 0 and Sunday 6; 1 January 2006 was a Sunday. Dates before it need a remainder that
    // does not go negative: 31 December 2005 is day -1, and 6 - 1 gives 5, a Saturday.
    const Case cases[] = {
        { 2006, 1, 1, 6 }, { 2006, 1, 2, 0 }, { 2005, 12, 31, 5 }, { 2008, 2, 29, 4 },
        { 2006, 3, 15, 2 }, { 2000, 1, 1, 5 }, { 1601, 1, 1, 0 }, { 1970, 1, 1, 3 },
        { 2100, 3, 1, 0 }, { 2026, 12, 18, 4 }, { 30827, 12, 31, 4 },
    };
    // One minute before midnight, so that a weekday rounded to the nearest day would come out one
    // too high.
    for (const Case& c : cases)
        EXPECT_EQ(date_at(c.year, c.month, c.day, 23, 59).day_of_week(), c.weekday) << c.year << "-" << c.month << "-" << c.day;
    // A time before 1601 has all its fields 0, which count back to the day before 1 January of
    // the year 0: 732677 days before 1 January 2006.
    EXPECT_EQ(DateTime(-1).day_of_week(), 4);
}

TEST(DateTimeText, WrittenForm)
{
    struct Case {
        DateTime value;
        std::u16string text;
    };
    // A microsecond is 10 ticks. 599,999,996 ticks are 59,999,999.6 microseconds and round up to
    // the full minute; 599,999,994 are 59,999,999.4 and round down. The last row would round up as
    // well, into the year 30828, which from_fields does not accept, so it is held at the last
    // microsecond.
    const Case cases[] = {
        { date_at(2006, 3, 1), u"2006 03 01 00 00 00.000000" },
        { date_at(2006, 3, 15, 14, 7, 5), u"2006 03 15 14 07 05.000000" },
        { date_at(2006, 3, 15, 14, 7, 7.5), u"2006 03 15 14 07 07.500000" },
        { date_at(1999, 12, 31, 23, 59, 59.25), u"1999 12 31 23 59 59.250000" },
        { date_at(30827, 12, 31, 23, 59, 10), u"30827 12 31 23 59 10.000000" },
        { DateTime(), u"1601 01 01 00 00 00.000000" },
        // Rounded to the microsecond as a whole: the carry goes into the minute, the day and
        // the year instead of writing second 60.
        { DateTime(date_at(2006, 12, 31, 23, 59).ticks() + 599999996), u"2007 01 01 00 00 00.000000" },
        { DateTime(date_at(2006, 12, 31, 23, 59).ticks() + 599999994), u"2006 12 31 23 59 59.999999" },
        // The last microsecond of the calendar stays in it: its next year could not be read back.
        { DateTime(date_at(30827, 12, 31, 23, 59).ticks() + 599999999), u"30827 12 31 23 59 59.999999" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.to_text(), c.text);
}

TEST(DateTimeText, WrittenFormIgnoresTheProcessLocale)
{
    // A process that took the user's locale must still write and read a point, never a comma.
    // The machine may have no such locale compiled; one is compiled into the test's folder.
    TestFolders folders;
    std::string locales = folders.root() + "/locales";
    // localedef writes the compiled locale below the test's own folder, so nothing has to be
    // installed and no special rights are needed.
    std::string command = "mkdir -p '" + locales + "' && localedef -i de_DE -f UTF-8 '" + locales
        + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "localedef cannot compile de_DE here";
    // Has to come before setlocale: the C library looks for the locale in this folder while it
    // loads it.
    setenv("LOCPATH", locales.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // Makes sure that the comma is really in force; otherwise the test would pass without testing
    // anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    std::u16string written = date_at(2006, 3, 1, 0, 0, 7.5).to_text();
    DateTime read;
    // A reader that follows the locale would stop at the point and take 7 seconds instead of 7.5.
    bool accepted = read.from_text(u"2006 03 01 00 00 07.5");
    // Both results are already stored, so the locale goes back before the checks and a failed
    // check cannot leave the comma to later tests.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    EXPECT_EQ(written, u"2006 03 01 00 00 07.500000");
    EXPECT_TRUE(accepted);
    EXPECT_EQ(read, date_at(2006, 3, 1, 0, 0, 7.5));
}

TEST(DateTimeText, ReadForms)
{
    struct Case {
        std::u16string text;
        DateTime expected;
    };
    const DateTime march_first = date_at(2006, 3, 1);
    // Six numbers are needed, with white space of any kind and amount between them, and what
    // follows the sixth is ignored. Only the seconds may have a fraction or an exponent: 0.5e1 and
    // 50E-1 are both 5.
    const Case cases[] = {
        { u"2006 03 01 00 00 00.000000", march_first },
        { u"2006 3 1 0 0 0", march_first },
        { u"  2006\t03\n01\r\n00  00 \v00.0", march_first },
        { u"+2006 +03 01 -0 00 0", march_first },
        { u"2006 03 01 00 00 0.5e1", date_at(2006, 3, 1, 0, 0, 5) },
        { u"2006 03 01 00 00 50E-1", date_at(2006, 3, 1, 0, 0, 5) },
        { u"2006 03 01 00 00 .5", date_at(2006, 3, 1, 0, 0, 0.5) },
        { u"2006 03 01 00 00 5.", date_at(2006, 3, 1, 0, 0, 5) },
        { u"2006 03 01 00 00 1e", date_at(2006, 3, 1, 0, 0, 1) },       // an exponent without digits is not one
        { u"2006 03 01 00 00 07 trailing words", date_at(2006, 3, 1, 0, 0, 7) },
        { u"2006 03 01 00 00 0x10", march_first },                 // no hexadecimal: 0, then text
        { u"2006 03 01 00 00 07.500000", date_at(2006, 3, 1, 0, 0, 7.5) },
        { u"2006 03 01 00 00 -30", date_at(2006, 2, 28, 23, 59, 30) }, // seconds are added as ticks
        { u"2006 13 01 00 00 07.5", DateTime(75000000) },         // impossible fields: base 0
        { u"99999999999 01 01 00 00 00", DateTime() },            // saturates, then impossible
    };
    for (const Case& c : cases) {
        // 42 is not among the expected values, so a call that returned true without storing
        // anything would be noticed.
        DateTime value(42);
        EXPECT_TRUE(value.from_text(c.text)) << to_utf8(c.text);
        EXPECT_EQ(value, c.expected) << to_utf8(c.text);
    }
}

TEST(DateTimeText, MalformedTextLeavesTheValue)
{
    // These fail because a number is missing or does not begin with a sign, digit or point as it
    // should: a lone point or sign has no digits, and inf and nan, which strtod would take, are
    // plain words here.
    const std::u16string rejected[] = {
        u"", u"2006 03 01 00 00", u"2006 03 01 00 00 ", u"2006 03 01 00 00 x", u"2006 03 01 00 00 .",
        u"2006 03 01 00 00 +", u"2006-03-01 00:00:00", u"2006 03 01 00 00 e5", u"x2006 03 01 00 00 00",
        u"2006 03 01 00 00 inf", u"2006 03 01 00 00 nan",
        u"２００６ 03 01 00 00 00", // full-width digits are not digits here
    };
    for (const std::u16string& text : rejected) {
        DateTime value(42);
        EXPECT_FALSE(value.from_text(text)) << to_utf8(text);
        // Five good numbers before a bad sixth must not show either, so the value may be stored
        // only when all six have been read.
        EXPECT_EQ(value.ticks(), 42) << to_utf8(text);
    }
}

TEST(DateTimeText, RoundTripOfWrittenForm)
{
    // The fractions fit into six decimals, so they come back exactly. Ticks finer than a
    // microsecond would be lost in the text.
    for (DateTime value : { date_at(2006, 3, 1), date_at(2006, 3, 15, 14, 7, 7.5), date_at(1601, 1, 1, 0, 0, 0.25),
             date_at(2026, 12, 18, 9, 30, 59.125), date_at(30827, 12, 31, 23, 59, 59.5) }) {
        DateTime read;
        ASSERT_TRUE(read.from_text(value.to_text()));
        EXPECT_EQ(read, value) << to_utf8(value.to_text());
    }
}

TEST(DateTimeClock, NowIsLocalWithMilliseconds)
{
    // In a TZ string the sign is reversed: -5:30 means five and a half hours ahead of UTC.
    TimeZone zone("XYZ-5:30"); // a zone half an hour off, with no summer time
    // The bounds are read from the same clock as now(): time() reads a coarser one, which can
    // still show the last second a few milliseconds after the fine clock has passed it.
    auto seconds_now = [] {
        timespec clock {};
        clock_gettime(CLOCK_REALTIME, &clock);
        return clock.tv_sec;
    };
    // now() is called between two readings of the clock, so its result must lie between them,
    // however slowly the test runs.
    time_t before = seconds_now();
    DateTime now = DateTime::now();
    time_t after = seconds_now();
    // A millisecond is 10,000 ticks.
    EXPECT_EQ(now.ticks() % 10000, 0); // whole milliseconds
    int64_t local_before = UNIX_START + (static_cast<int64_t>(before) + 5 * 3600 + 1800) * DateTime::TICKS_PER_SECOND;
    // One second is added because the second reading was cut to whole seconds: now() may lie
    // anywhere within that second, but not at its end.
    int64_t local_after = UNIX_START + (static_cast<int64_t>(after) + 1 + 5 * 3600 + 1800) * DateTime::TICKS_PER_SECOND;
    EXPECT_GE(now.ticks(), local_before);
    EXPECT_LT(now.ticks(), local_after);
}

TEST(DateTimeClock, FileTimeMovesToTheLocalClockOfItsDate)
{
    // Central European time: one hour ahead in winter, two in summer.
    TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // The ticks of date_at carry no zone; here they stand for UTC.
    int64_t winter_utc = date_at(2006, 1, 15, 12, 0, 0.125).ticks();
    int64_t summer_utc = date_at(2006, 7, 15, 12, 0, 0.125).ticks();
    // The offset must come from the date converted, not from today's: 12:00 becomes 13:00 in
    // January and 14:00 in July, whatever the season in which the test runs.
    EXPECT_EQ(DateTime::from_file_time(winter_utc), date_at(2006, 1, 15, 13, 0, 0.125));
    EXPECT_EQ(DateTime::from_file_time(summer_utc), date_at(2006, 7, 15, 14, 0, 0.125));

    // Declared while zone is still alive, so it saves the Central European rules and puts them
    // back before zone restores the original.
    TimeZone utc("UTC0");
    EXPECT_EQ(DateTime::from_file_time(summer_utc).ticks(), summer_utc);
}

namespace {

class DateTimeLocale : public ::testing::Test {
protected:
    // TearDown runs even when an assertion ends a test early, so the locale of one test does not
    // reach the next.
    void TearDown() override { platform::set_locale_for_testing(""); }
    // A Wednesday. Day 15 cannot be taken for a month, which makes the order of the two visible.
    const DateTime sample = date_at(2006, 3, 15, 14, 7, 5);
};

}

TEST_F(DateTimeLocale, DayAndMonthAsEachLanguageWritesThem)
{
    // The locale's own order, punctuation and form of the month: German writes a full stop
    // after the day, Russian and Polish the month in the genitive that goes with a day.
    struct Case {
        const char* locale;
        std::u16string named;
        std::u16string digits;
    };
    const DateTime december = date_at(2026, 12, 4, 10, 25, 0);
    const Case cases[] = {
        { "en_US", u"December 04", u"12/04" },
        { "de_DE", u"04. Dezember", u"04.12." },
        { "fr_FR", u"04 décembre", u"04/12" },
        { "es_ES", u"04 de diciembre", u"4/12" }, // ICU's Spanish keeps one digit here
        { "it_IT", u"04 dicembre", u"04/12" },
        { "pt_PT", u"04 de dezembro", u"04/12" },
        { "ru_RU", u"04 декабря", u"04.12" },
        { "pl_PL", u"04 grudnia", u"04.12" },
    };
    for (const Case& c : cases) {
        platform::set_locale_for_testing(c.locale);
        EXPECT_EQ(december.format_day_month(true), c.named) << c.locale;
        EXPECT_EQ(december.format_day_month(false), c.digits) << c.locale;
    }
}

TEST_F(DateTimeLocale, MonthsDatesTimesAndDayNames)
{
    platform::set_locale_for_testing("de_DE");
    EXPECT_EQ(sample.format_month(true), u"März");
    EXPECT_EQ(sample.format_date(false), u"15.03.06");
    EXPECT_EQ(sample.format_date(true), u"Mittwoch, 15. März 2006");
    EXPECT_EQ(sample.format_time(platform::TimeForm::WithSeconds), u"14:07:05");
    EXPECT_EQ(sample.format_time(platform::TimeForm::HoursMinutes), u"14:07");
    EXPECT_EQ(day_name(sample.day_of_week(), true), u"Mittwoch");
    EXPECT_EQ(day_name(7, true), u"Montag");
    EXPECT_EQ(day_name(-1, false), u"Montag");
    platform::set_locale_for_testing("en_US");
    EXPECT_EQ(sample.format_month(false), u"Mar");
    EXPECT_EQ(day_name(6, false), u"Sun");
}
