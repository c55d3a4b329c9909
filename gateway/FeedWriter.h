#pragma once
// Writes the old weather feed: an RSS 2.0 document in the `yweather` vocabulary that the
// fetcher reads (`rss/channel/item`, `yweather:condition` and up to five `yweather:forecast`).

#include "gateway/PlaceTable.h"
#include "gateway/UpstreamAnswer.h"

#include <string>

// The attribution the data's licence asks for; it appears in the channel's title, link and
// description.
inline constexpr const char* ATTRIBUTION = "Weather data by Open-Meteo.com";
inline constexpr const char* ATTRIBUTION_LINK = "https://open-meteo.com/";
inline constexpr const char* LICENCE = "CC BY 4.0";
inline constexpr const char* LICENCE_LINK = "https://creativecommons.org/licenses/by/4.0/";

std::string write_feed(const Place& place, const UpstreamForecast& forecast, TemperatureUnit unit);
