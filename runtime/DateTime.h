#pragma once
// A point in time: signed 100-nanosecond ticks since 1 January 1601, 00:00, on the local clock.
// 0 means "not available".

#include "platform/Locale.h"
#include "runtime/String.h"

#include <cstdint>

struct CalendarFields {
    int32_t year { 0 };
    int32_t month { 0 };  // 1 to 12
    int32_t day { 0 };    // 1 to 31
    int32_t hour { 0 };   // 0 to 23
    int32_t minute { 0 }; // 0 to 59
    double seconds { 0 }; // with the fraction
};

class DateTime {
public:
    static constexpr int64_t TICKS_PER_SECOND = 10000000;
    static constexpr int64_t TICKS_PER_MINUTE = 600000000;
    static constexpr int64_t TICKS_PER_HOUR = 60 * TICKS_PER_MINUTE;

    constexpr DateTime() = default;
    constexpr explicit DateTime(int64_t ticks) : m_ticks(ticks) {}

    constexpr int64_t ticks() const { return m_ticks; }
    constexpr bool is_available() const { return m_ticks != 0; }
    constexpr bool operator==(const DateTime&) const = default;

    static DateTime now();
    // Every later now() gives `value` (pictures of pages with dates that never change); a value
    // of 0 goes back to the clock. For tests.
    static void set_now_for_testing(DateTime value);
    // Impossible fields (month 0, day 32) give the base 0; the seconds are added all the same.
    static DateTime from_fields(const CalendarFields& fields);
    CalendarFields to_fields() const;
    // A file-system time (100 ns ticks since 1601 in UTC) converted to the local clock.
    static DateTime from_file_time(int64_t utc_file_time);

    DateTime set_time_of_day(int32_t hour, int32_t minute, double seconds) const;
    // 0 (Monday) to 6 (Sunday).
    int day_of_week() const;

    // "2006 03 15 14 07 05.000000".
    String to_text() const;
    // Six numbers; on malformed text returns false and leaves *this unchanged.
    bool from_text(StringView text);

    // Texts in the user's locale.
    String format_time(platform::TimeForm form) const;
    String format_date(bool long_form) const;
    // Day (two digits) and month in the locale's own order and punctuation, the month as its
    // name ("15. März", "March 15") or in digits ("15.03.", "03/15").
    String format_day_month(bool month_as_name) const;
    // Day and month in digits as the locale writes them without a year ("12/20", "20.12.").
    String format_numeric_day_month() const;
    String format_month(bool full) const;

private:
    int64_t m_ticks { 0 };
};

// Whole minutes (hours) from `earlier` to `later`, truncated toward zero, clamped to 32 bits.
int32_t minutes_between(DateTime later, DateTime earlier);
int32_t hours_between(DateTime later, DateTime earlier);

// Whole minutes (hours) of real time since a file-system time (100 ns ticks since 1601 in UTC),
// truncated toward zero. Unlike the difference of two local times, a change to or from summer
// time in between does not move it by an hour.
int32_t minutes_since_file_time(int64_t utc_file_time);
int32_t hours_since_file_time(int64_t utc_file_time);

// The locale's name of a weekday, 0 = Monday; outside 0 to 6 the full name of Monday.
String day_name(int weekday, bool full);
// The shortest readable weekday name ("Su", "dom."), 0 = Monday; Monday's outside 0 ... 6.
String shortest_day_name(int weekday);
