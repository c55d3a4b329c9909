/*
 * Reads ISO 8601 local times by fixed character positions and writes days and times as English
 * feed text. The parser hands back a local time point; the formatters split such a point into its
 * day and its time since midnight, and the observation date joins their results. Names come from
 * constant tables, so the text does not follow the process locale, and no zone conversion takes
 * place.
 */
#include "gateway/FeedDates.h"

#include <array>
#include <cstdio>

using namespace std::chrono;

namespace {

constexpr std::array<std::string_view, 12> month_names { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

// Takes ASCII digits only, so a sign or a space fails. After a failure `value` may hold part of
// the number.
bool read_digits(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}

std::optional<PlaceTime> parse_iso_local_time(std::string_view text)
{
    int y = 0, m = 0, d = 0, hour = 0, minute = 0, second = 0;
    // The length test stands before the first direct index, so short text is refused without
    // reading past its end.
    if (!read_digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !read_digits(text, 5, 2, m) || text[7] != '-' || !read_digits(text, 8, 2, d))
        return std::nullopt;
    if (text.size() > 10) {
        if (text.size() < 16 || text[10] != 'T' || !read_digits(text, 11, 2, hour) || text[13] != ':' || !read_digits(text, 14, 2, minute))
            return std::nullopt;
        // After the minutes the text must end or hold exactly ":SS"; "2026-12-18T10:15Z" has 17
        // characters and is refused.
        if (text.size() > 16 && (text.size() != 19 || text[16] != ':' || !read_digits(text, 17, 2, second)))
            return std::nullopt;
    }
    year_month_day date { year { y }, month { static_cast<unsigned>(m) }, day { static_cast<unsigned>(d) } };
    // Digits cannot give a negative number, so only upper bounds are tested. `ok()` refuses days
    // such as 30 February.
    if (y < 1 || !date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return local_days { date } + hours { hour } + minutes { minute } + seconds { second };
}

std::string_view english_weekday(PlaceDay day)
{
    static constexpr std::array<std::string_view, 7> names { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    return names[weekday { day }.c_encoding()];
}

std::string feed_day_date(PlaceDay day)
{
    year_month_day date { day };
    char text[32];
    std::snprintf(text, sizeof text, "%u %s %d", static_cast<unsigned>(date.day()),
        month_names[static_cast<unsigned>(date.month()) - 1].data(), static_cast<int>(date.year()));
    return text;
}

std::string feed_clock_time(PlaceTime time)
{
    // `floor` rounds down even before 1970, so the time since midnight is never negative.
    hh_mm_ss clock { time - floor<days>(time) };
    int hour = static_cast<int>(clock.hours().count());
    // Hour 0 becomes 12 am, 12 stays 12 pm and 13 becomes 1 pm.
    int twelve = hour % 12 == 0 ? 12 : hour % 12;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d %s", twelve, static_cast<int>(clock.minutes().count()), hour < 12 ? "am" : "pm");
    return text;
}

std::string feed_observation_date(PlaceTime time, std::string_view zone)
{
    PlaceDay day = floor<days>(time);
    std::string text;
    text.append(english_weekday(day)).append(", ").append(feed_day_date(day)).append(" ").append(feed_clock_time(time));
    text.append(" ").append(zone);
    return text;
}

std::string zone_name_for_offset(int utc_offset_seconds)
{
    if (utc_offset_seconds == 0)
        return "GMT";
    // The sign is set aside so that division works on a positive number: -12600 gives 3 hours and
    // 1800 / 60 = 30 minutes, "GMT-3:30".
    int magnitude = utc_offset_seconds < 0 ? -utc_offset_seconds : utc_offset_seconds;
    int hours_part = magnitude / 3600;
    int minutes_part = magnitude % 3600 / 60;
    char text[16];
    if (minutes_part == 0)
        std::snprintf(text, sizeof text, "GMT%c%d", utc_offset_seconds < 0 ? '-' : '+', hours_part);
    else
        std::snprintf(text, sizeof text, "GMT%c%d:%02d", utc_offset_seconds < 0 ? '-' : '+', hours_part, minutes_part);
    return text;
}
