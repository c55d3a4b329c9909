#pragma once
// The date forms of the old feed, and the upstream's ISO 8601 local times. Every time here is
// a wall-clock time at the place: its own calendar and clock, whatever the machine's zone.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

using PlaceTime = std::chrono::local_seconds;
using PlaceDay = std::chrono::local_days;

// "2026-12-18", "2026-12-18T10:15" or "2026-12-18T10:15:30" (the forms the upstream writes
// with timezone=auto). Years 1 to 9999; anything else gives nothing.
std::optional<PlaceTime> parse_iso_local_time(std::string_view text);

// The observation date of `yweather:condition` and `pubDate`: "Wed, 27 Mar 2013 9:49 am EDT".
std::string feed_observation_date(PlaceTime time, std::string_view zone);

// The clock time alone, "9:49 am", as the old feed wrote sunrise and sunset.
std::string feed_clock_time(PlaceTime time);

// The date of `yweather:forecast`: "15 Mar 2006" (day without a leading zero).
std::string feed_day_date(PlaceDay day);

// "Mon" to "Sun".
std::string_view english_weekday(PlaceDay day);

// A zone name for an offset when the upstream gave no abbreviation: "GMT", "GMT+1", "GMT-3:30".
std::string zone_name_for_offset(int utc_offset_seconds);
