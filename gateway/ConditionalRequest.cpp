#include "gateway/ConditionalRequest.h"

#include <cstdio>
#include <ctime>

// An HTTP date (IMF-fixdate), in English whatever the process locale: "Fri, 18 Dec 2026 10:15:00 GMT".
std::string http_date(std::chrono::system_clock::time_point when)
{
    static constexpr const char* DAYS[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr const char* MONTHS[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[utc.tm_wday % 7], utc.tm_mday,
        MONTHS[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// An IMF-fixdate back into a time; nothing for any other form (the obsolete forms are not
// taken: a cache then simply gets the whole answer).
std::optional<std::chrono::system_clock::time_point> read_http_date(const std::string& text)
{
    static constexpr const char* MONTHS[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    char day_name[4] = {}, month_name[4] = {}, zone[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (std::sscanf(text.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d %3[A-Z]%n", day_name, &day, month_name, &year,
            &hour, &minute, &second, zone, &used) != 8
        || static_cast<size_t>(used) != text.size() || std::string(zone) != "GMT")
        return std::nullopt;
    int month = -1;
    for (int i = 0; i < 12; ++i)
        month = std::string(month_name) == MONTHS[i] ? i : month;
    if (month < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::tm utc {};
    utc.tm_year = year - 1900;
    utc.tm_mon = month;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    // The clock counts nanoseconds in 64 bits, from 1677 to 2262: a date outside would overflow
    // on the way in. Such a date is no answer's Last-Modified, and nothing is lost by reading
    // it as none.
    std::time_t seconds = timegm(&utc);
    constexpr std::time_t LATEST = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::duration::max()).count();
    if (seconds < 0 || seconds > LATEST)
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds);
}

bool is_not_modified_by(const std::optional<std::string>& if_none_match, const std::optional<std::string>& if_modified_since,
    const std::string& tag, std::chrono::system_clock::time_point fetched)
{
    if (if_none_match) {
        const std::string& list = *if_none_match;
        if (list.find_first_not_of(" \t") != std::string::npos && list.substr(list.find_first_not_of(" \t"), 1) == "*")
            return true;
        // Weak comparison, as for GET: W/"x" matches "x".
        size_t at = 0;
        while ((at = list.find('"', at)) != std::string::npos) {
            size_t end = list.find('"', at + 1);
            if (end == std::string::npos)
                break;
            if (list.compare(at, end - at + 1, tag) == 0)
                return true;
            at = end + 1;
        }
        return false;
    }
    if (!if_modified_since)
        return false;
    auto since = read_http_date(*if_modified_since);
    return since && std::chrono::floor<std::chrono::seconds>(fetched) <= *since;
}
