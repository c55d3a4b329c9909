#pragma once
// The forecast record both programs hold, and the forecast file that carries it from the
// fetcher to the interface: "%data_path%/downloads/_" + code + ".xml" (the data folder is the
// program folder unless that is read-only; see get_data_path).

#include "fetcher/FetchFailure.h"
#include "runtime/CityCode.h"
#include "runtime/DateTime.h"
#include "runtime/String.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr int32_t NO_TEMPERATURE = -1000;
inline constexpr int32_t NO_CONDITION = -1;

struct ForecastDay {
    DateTime date;                  // midnight of the day
    int32_t high { NO_TEMPERATURE }; // whole degrees Celsius
    int32_t low { NO_TEMPERATURE };
    int32_t code { NO_CONDITION };
};

struct City {
    bool need_reload { false };     // the interface's own flag, never stored
    String city;                    // display name
    CityCode city_code;             // none until the record belongs to a city
    String rdate;                   // the feed's own text of the observation time
    DateTime request_date;          // when the forecast file was made
    int32_t temp { NO_TEMPERATURE }; // whole degrees Celsius
    int32_t code { NO_CONDITION };
    std::vector<ForecastDay> days;  // in feed order
    // The interface's own, never stored: the failure record's mark when the last request went
    // out (fetch_failure_mark), and why that request failed once a newer record said so.
    int64_t failure_mark { 0 };
    std::optional<FetchFailure> fetch_failure;
};

// A forecast file is about two kilobytes; one beyond this is not read.
inline constexpr size_t MAX_FORECAST_FILE_BYTES = 1u << 20;

// "%data_path%//downloads//_" + code + ".xml".
String forecast_file_name(const CityCode& city_code);

// Writes the record's forecast file (atomically: a reader never sees half a file), readable by
// its user only. Refuses a record without a city code. Returns whether the file was written.
bool save_forecast(const City& city);

// Fills the record from the file named by its city_code (nothing without one). Each field is
// read on its own: what is missing or does not parse keeps its old value. A file that names
// another city_code than the record's is left alone (logged), as is one larger than
// MAX_FORECAST_FILE_BYTES.
void load_from_xml(City& city);

// The temperature text of pages and of "TopTemp": the value in Celsius, or converted to
// Fahrenheit (value × 1.8 + 32, truncated toward zero) when `celsius` is false; "+" in front of
// a value above zero, then the number, then the degree sign. No unit letter.
String format_temperature(int32_t temp, bool celsius);
