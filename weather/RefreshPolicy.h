#pragma once
// When a city's forecast is fetched, and how the page notices the new file. Each city's page
// on the main screen runs these for its storage index in WeatherSettings and supplies its own
// redraw; nothing here needs a screen.
//
// A city is requested when its forecast is more than 60 whole minutes old and no forecast file
// younger than 60 whole minutes is on disk (a date or a last write ahead of the clock counts as
// old); a request writes the code into the queue
// "ORLEK/Weather", starts the fetcher and sets the city's need_reload until its new file has
// been picked up. At most one request per city is outstanding.

#include "runtime/CityCode.h"
#include "runtime/String.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class WeatherSettings;

// The page's redraw, called once the city's data may have changed.
using RefreshView = std::function<void()>;

inline constexpr int32_t REQUEST_AGE_LIMIT_MINUTES = 60;
inline constexpr int32_t FILE_AGE_LIMIT_MINUTES = 60;
inline constexpr char16_t FETCHER_PROGRAM[] = u"%app_path%/Nimbor";

// What became of a request, in the order of its steps: the queue did not open, the code was not
// written, the code is in the queue but the fetcher did not start, or both happened.
enum class ForecastRequest { NoQueue, NotWritten, FetcherNotStarted, FetcherStarted };

// One request, in its fixed order: open the write end of "ORLEK/Weather", write the code, start
// `fetcher` (no shell, no command line), close the write end. The city counts as asked for once
// its code is written, whether the fetcher started or not.
ForecastRequest request_forecast(const CityCode& city_code, const String& fetcher = FETCHER_PROGRAM);

// Decides whether the city needs a fetch, requests it if so, and redraws. A fresh forecast file
// found on disk is loaded instead of fetching; it is loaded at most once per call, so a fresh
// file that still carries an old request_date does not make the call go round for ever. The
// promotion entry is neither requested nor redrawn; a storage index outside the list does
// nothing.
void reload_weather(WeatherSettings& settings, size_t storage_index, const RefreshView& refresh_view);

// Whether the city waits for the outcome of its request (what the calls below look for).
bool waits_for_requested_forecast(const WeatherSettings& settings, size_t storage_index);

// The per-tick part of a page: while the city waits for its request, looks for a forecast file
// younger than 60 minutes; when there is one, loads it, clears the city's fetch_failure,
// redraws through reload_weather and clears need_reload. Otherwise it looks for the end of a
// failed try (pick_up_failed_request). Returns whether the wait ended. Two file-information
// queries per call while waiting, nothing otherwise.
bool pick_up_requested_forecast(WeatherSettings& settings, size_t storage_index, const RefreshView& refresh_view);

// While the city waits: when the fetcher has written a failure record since the request went
// out, that try is over. The city keeps its forecast, takes the record as its fetch_failure,
// stops waiting (need_reload false) and is redrawn. Returns whether that happened.
bool pick_up_failed_request(WeatherSettings& settings, size_t storage_index, const RefreshView& refresh_view);

// The refresh of a page while the program runs: when the city's forecast is more than 60
// minutes old and no request is out for it, runs reload_weather (which loads a fresh file or
// asks for one, and redraws). Returns whether it did. Nothing for the promotion entry.
bool refresh_if_stale(WeatherSettings& settings, size_t storage_index, const RefreshView& refresh_view);

// Seconds until refresh_if_stale would ask for the city (its forecast more than 60 whole
// minutes old): 0 when it would now, infinity when it never would (the promotion entry, a
// city whose request is out).
double seconds_until_stale(const WeatherSettings& settings, size_t storage_index);
