#pragma once
// What the gateway takes from an answer of the Open-Meteo forecast API, and the reader that
// takes it. The reader goes by name and copes with what real upstreams and mirrors answer:
// the current block as `current` or the older `current_weather`, both spellings of the
// weather code, times as ISO 8601 local time or as Unix time, declared temperature units,
// and nulls or missing values anywhere.

#include "gateway/FeedDates.h"
#include "gateway/Temperature.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int NO_WMO_CODE = -1;
inline constexpr std::size_t MOST_FORECAST_DAYS = 5;

struct CurrentConditions {
    std::optional<PlaceTime> time;          // the observation time at the place
    std::optional<Temperature> temperature;
    int wmo_code { NO_WMO_CODE };
    bool day { true };                      // from is_day, else from today's sunrise and sunset
};

struct UpstreamDay {
    PlaceDay date {};
    std::optional<Temperature> high;
    std::optional<Temperature> low;
    int wmo_code { NO_WMO_CODE };
    std::optional<PlaceTime> sunrise;
    std::optional<PlaceTime> sunset;
};

struct UpstreamForecast {
    std::optional<CurrentConditions> current;
    bool has_daily { false };
    std::vector<UpstreamDay> days;          // at most five, in the upstream's order
    int utc_offset_seconds { 0 };
    std::string zone;                       // the upstream's abbreviation, else one made from the offset
    // The point the upstream says it answers for (the centre of its grid cell), when it says.
    std::optional<double> latitude;
    std::optional<double> longitude;
};

struct UpstreamReading {
    std::optional<UpstreamForecast> forecast;
    std::string error;                      // why there is no forecast
};

// Reads one answer body. No forecast when the body is not a JSON object, is an error answer
// ({"error":true,"reason":...}), or holds neither a current nor a daily block.
UpstreamReading read_upstream_answer(std::string_view body);

// The upstream answers for the centre of the grid cell that holds the place asked for, a few
// kilometres from it. An answer that names a point further than this is for another place.
inline constexpr double LARGEST_ANSWER_DISTANCE_KM = 50;

// How far the point the answer names lies from (latitude, longitude), in kilometres along the
// earth's surface; nothing when the answer names no point.
std::optional<double> answer_distance_km(const UpstreamForecast& forecast, double latitude, double longitude);
