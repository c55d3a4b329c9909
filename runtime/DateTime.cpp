// DateTime: calendar arithmetic, the time stamp text form, the two age measures and the
// locale texts.
//
// Sections: the calendar (proleptic Gregorian, 1601 to 30827 as on the device); conversions;
// ages and weekdays; the time stamp form; the locale texts.

#include "runtime/DateTime.h"

#include <atomic>

#include "platform/Locale.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace {

constexpr int64_t TICKS_PER_DAY = 24 * DateTime::TICKS_PER_HOUR;
constexpr int32_t FIRST_YEAR = 1601;
constexpr int32_t LAST_YEAR = 30827;
// Days from 1 January 1601 to 1 January 1970, the start of the Unix clock.
constexpr int64_t DAYS_1601_TO_1970 = 134774;

constexpr int DAYS_PER_MONTH[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

bool is_leap_year(int32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int32_t year, int32_t month)
{
    return month == 2 && is_leap_year(year) ? 29 : DAYS_PER_MONTH[month - 1];
}

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar. The year is counted
// from March so that the leap day falls at the end; eras are the 400-year cycles.
constexpr int64_t days_from_civil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t year_of_era = year - era * 400;
    int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// The first tick after the last day of the calendar, 1 January of the year after LAST_YEAR.
constexpr int64_t END_OF_CALENDAR = (days_from_civil(LAST_YEAR + 1, 1, 1) + DAYS_1601_TO_1970) * TICKS_PER_DAY;

void civil_from_days(int64_t days, int32_t& year, int32_t& month, int32_t& day)
{
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t day_of_era = days - era * 146097;
    int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t month_index = (5 * day_of_year + 2) / 153;
    day = static_cast<int32_t>(day_of_year - (153 * month_index + 2) / 5 + 1);
    month = static_cast<int32_t>(month_index < 10 ? month_index + 3 : month_index - 9);
    year = static_cast<int32_t>(year_of_era + era * 400 + (month <= 2));
}

// The tick count of whole fields, or 0 when they name no moment the device's calendar knows.
int64_t ticks_of_fields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute)
{
    if (year < FIRST_YEAR || year > LAST_YEAR || month < 1 || month > 12 || day < 1
        || day > days_in_month(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return 0;
    int64_t days = days_from_civil(year, month, day) + DAYS_1601_TO_1970;
    return days * TICKS_PER_DAY + hour * DateTime::TICKS_PER_HOUR + minute * DateTime::TICKS_PER_MINUTE;
}

// Seconds to ticks by truncation. Values that no tick count can hold (huge, infinite or not a
// number, all possible from a time stamp read from outside) saturate instead of overflowing.
int64_t ticks_of_seconds(double seconds)
{
    double ticks = std::trunc(seconds * static_cast<double>(DateTime::TICKS_PER_SECOND));
    if (std::isnan(ticks))
        return 0;
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double LIMIT = 9223372036854775808.0;
    if (ticks >= LIMIT)
        return std::numeric_limits<int64_t>::max();
    if (ticks < -LIMIT)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(ticks);
}

int64_t saturating_add(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

int32_t clamped_quotient(int64_t later, int64_t earlier, int64_t divisor)
{
    // The difference of two 64-bit values needs 65 bits.
    __int128 quotient = (static_cast<__int128>(later) - earlier) / divisor;
    if (quotient > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (quotient < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(quotient);
}

platform::LocalTime local_time_of(const DateTime& value)
{
    CalendarFields fields = value.to_fields();
    int64_t ticks_in_minute = value.ticks() % DateTime::TICKS_PER_MINUTE;
    platform::LocalTime time;
    time.year = fields.year;
    time.month = fields.month;
    time.day = fields.day;
    time.hour = fields.hour;
    time.minute = fields.minute;
    time.second = static_cast<int32_t>(ticks_in_minute / DateTime::TICKS_PER_SECOND);
    time.millisecond = static_cast<int32_t>(ticks_in_minute % DateTime::TICKS_PER_SECOND / 10000);
    return time;
}

}

DateTime DateTime::from_fields(const CalendarFields& fields)
{
    int64_t base = ticks_of_fields(fields.year, fields.month, fields.day, fields.hour, fields.minute);
    return DateTime(saturating_add(base, ticks_of_seconds(fields.seconds)));
}

CalendarFields DateTime::to_fields() const
{
    CalendarFields fields;
    // Times before 1601 have no calendar fields on the device; the fields stay 0 then.
    if (m_ticks >= 0) {
        civil_from_days(m_ticks / TICKS_PER_DAY - DAYS_1601_TO_1970, fields.year, fields.month, fields.day);
        int64_t ticks_in_day = m_ticks % TICKS_PER_DAY;
        fields.hour = static_cast<int32_t>(ticks_in_day / TICKS_PER_HOUR);
        fields.minute = static_cast<int32_t>(ticks_in_day % TICKS_PER_HOUR / TICKS_PER_MINUTE);
    }
    fields.seconds = static_cast<double>(m_ticks % TICKS_PER_MINUTE) / 10000000.0;
    return fields;
}

namespace {

std::atomic<int64_t> g_now_for_testing { 0 };

}

void DateTime::set_now_for_testing(DateTime value)
{
    g_now_for_testing = value.ticks();
}

DateTime DateTime::now()
{
    if (int64_t fixed = g_now_for_testing.load())
        return DateTime(fixed);
    timespec clock {};
    clock_gettime(CLOCK_REALTIME, &clock);
    tm local {};
    localtime_r(&clock.tv_sec, &local);
    int64_t base = ticks_of_fields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    // A leap second (tm_sec 60) is kept as the 61st second of its minute.
    return DateTime(base + local.tm_sec * TICKS_PER_SECOND + clock.tv_nsec / 1000000 * 10000);
}

DateTime DateTime::from_file_time(int64_t utc_file_time)
{
    // The zone offset in force at that moment (summer time included) moves it to the local clock.
    int64_t seconds = utc_file_time / TICKS_PER_SECOND - (utc_file_time % TICKS_PER_SECOND < 0);
    time_t unix_seconds = static_cast<time_t>(seconds - DAYS_1601_TO_1970 * 86400);
    tm local {};
    if (!localtime_r(&unix_seconds, &local))
        return DateTime(utc_file_time);
    return DateTime(saturating_add(utc_file_time, local.tm_gmtoff * TICKS_PER_SECOND));
}

DateTime DateTime::set_time_of_day(int32_t hour, int32_t minute, double seconds) const
{
    CalendarFields fields = to_fields();
    fields.hour = hour;
    fields.minute = minute;
    fields.seconds = seconds;
    return from_fields(fields);
}

int DateTime::day_of_week() const
{
    // Days counted from 1 January 2006 (a Sunday), whole years first, then whole months. The
    // whole years come from the calendar's day numbers rather than a walk over every year
    // between, which in the year 30000 is a walk of 28000 years.
    CalendarFields fields = to_fields();
    int64_t count = days_from_civil(fields.year, 1, 1) - days_from_civil(2006, 1, 1);
    for (int32_t month = 1; month < fields.month && month <= 12; ++month)
        count += days_in_month(fields.year, month);
    count += fields.day;
    int64_t weekday = (count + 5) % 7;
    return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

int32_t minutes_between(DateTime later, DateTime earlier)
{
    return clamped_quotient(later.ticks(), earlier.ticks(), DateTime::TICKS_PER_MINUTE);
}

int32_t hours_between(DateTime later, DateTime earlier)
{
    return clamped_quotient(later.ticks(), earlier.ticks(), DateTime::TICKS_PER_HOUR);
}

namespace {

// The current time as a file-system time: 100 ns ticks since 1601 in UTC.
int64_t file_time_now()
{
    timespec clock {};
    clock_gettime(CLOCK_REALTIME, &clock);
    return (static_cast<int64_t>(clock.tv_sec) + DAYS_1601_TO_1970 * 86400) * DateTime::TICKS_PER_SECOND + clock.tv_nsec / 100;
}

}

int32_t minutes_since_file_time(int64_t utc_file_time)
{
    return clamped_quotient(file_time_now(), utc_file_time, DateTime::TICKS_PER_MINUTE);
}

int32_t hours_since_file_time(int64_t utc_file_time)
{
    return clamped_quotient(file_time_now(), utc_file_time, DateTime::TICKS_PER_HOUR);
}

// The time stamp form. The text is built and read here rather than with printf and scanf,
// whose decimal separator follows the process locale and would turn 05.000000 into 05,000000.

String DateTime::to_text() const
{
    // Six decimals round the seconds to the microsecond. The value is rounded first, so that
    // the carry reaches the minute (and on): 59.9999996 seconds never shows as second 60. The
    // last microsecond of the calendar is not rounded up into a year that it cannot read back.
    int64_t ticks = m_ticks;
    if (ticks >= 0 && ticks <= std::numeric_limits<int64_t>::max() - 5) {
        int64_t rounded = (ticks + 5) / 10 * 10;
        ticks = ticks < END_OF_CALENDAR && rounded >= END_OF_CALENDAR ? ticks / 10 * 10 : rounded;
    }
    CalendarFields fields = DateTime(ticks).to_fields();
    std::string text = std::to_string(fields.year);
    for (int32_t value : { fields.month, fields.day, fields.hour, fields.minute }) {
        text += ' ';
        text += static_cast<char>('0' + value / 10 % 10);
        text += static_cast<char>('0' + value % 10);
    }
    text += ' ';
    if (fields.seconds < 10)
        text += '0';
    char seconds[64];
    auto result = std::to_chars(seconds, seconds + sizeof seconds, fields.seconds, std::chars_format::fixed, 6);
    text.append(seconds, result.ptr);
    return widen(text);
}

namespace {

class TimeStampReader {
public:
    explicit TimeStampReader(StringView text) : m_text(text) {}

    // Values beyond 32 bits saturate (they are impossible fields all the same).
    bool read_integer(int32_t& out) { return read_int32(m_text, m_position, out); }

    // Optional white space, optional sign, digits, optionally '.' and more digits (one digit at
    // least in all), optionally 'e' or 'E' with a signed integer.
    bool read_real(double& out)
    {
        skip_space();
        size_t position = m_position;
        std::string number;
        if (position < m_text.size() && (m_text[position] == u'+' || m_text[position] == u'-')) {
            if (m_text[position] == u'-')
                number += '-';
            ++position;
        }
        size_t digits = take_digits(position, number);
        if (position < m_text.size() && m_text[position] == u'.') {
            number += '.';
            ++position;
            digits += take_digits(position, number);
        }
        if (digits == 0)
            return false;
        if (position < m_text.size() && (m_text[position] == u'e' || m_text[position] == u'E')) {
            size_t exponent_position = position + 1;
            std::string exponent = "e";
            if (exponent_position < m_text.size() && (m_text[exponent_position] == u'+' || m_text[exponent_position] == u'-'))
                exponent += static_cast<char>(m_text[exponent_position++]);
            if (take_digits(exponent_position, exponent) > 0) {
                number += exponent;
                position = exponent_position;
            }
        }
        // The text is already checked against the form above; strtod in the "C" locale turns
        // it into the nearest double (infinity on overflow, 0 on underflow).
        static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
        out = strtod_l(number.c_str(), nullptr, c_locale);
        m_position = position;
        return true;
    }

private:
    static bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
    static bool is_space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

    void skip_space()
    {
        while (m_position < m_text.size() && is_space(m_text[m_position]))
            ++m_position;
    }

    size_t take_digits(size_t& position, std::string& into)
    {
        size_t count = 0;
        while (position < m_text.size() && is_digit(m_text[position])) {
            into += static_cast<char>(m_text[position++]);
            ++count;
        }
        return count;
    }

    StringView m_text;
    size_t m_position { 0 };
};

}

bool DateTime::from_text(StringView text)
{
    TimeStampReader reader(text);
    CalendarFields fields;
    if (!reader.read_integer(fields.year) || !reader.read_integer(fields.month) || !reader.read_integer(fields.day)
        || !reader.read_integer(fields.hour) || !reader.read_integer(fields.minute) || !reader.read_real(fields.seconds))
        return false;
    *this = from_fields(fields);
    return true;
}

String DateTime::format_time(platform::TimeForm form) const
{
    return platform::format_time(local_time_of(*this), form);
}

String DateTime::format_date(bool long_form) const
{
    return platform::format_date(local_time_of(*this), long_form);
}

String DateTime::format_day_month(bool month_as_name) const
{
    // The locale's own pattern for a two-digit day and the month decides the order, the
    // punctuation and the form of the month: "March 15", "15. März", "15 марта" (the genitive
    // that goes with a day), "03/15", "15.03.".
    return platform::format_date_skeleton(local_time_of(*this), month_as_name ? u"ddMMMM" : u"ddMM");
}

String DateTime::format_numeric_day_month() const
{
    return platform::format_numeric_day_month(local_time_of(*this));
}

String DateTime::format_month(bool full) const
{
    return platform::format_date_picture(local_time_of(*this), full ? u"MMMM" : u"MMM");
}

String day_name(int weekday, bool full)
{
    if (weekday < 0 || weekday > 6)
        return platform::day_name(0, true);
    return platform::day_name(weekday, full);
}

String shortest_day_name(int weekday)
{
    return platform::shortest_day_name(weekday < 0 || weekday > 6 ? 0 : weekday);
}
