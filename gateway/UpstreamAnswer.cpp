#include "gateway/UpstreamAnswer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>

using json = nlohmann::json;
using namespace std::chrono;

namespace {

// The furthest any place is from UTC (the API itself keeps within ±18 hours).
constexpr int LARGEST_UTC_OFFSET = 18 * 3600;
// 9999-12-31 23:59:59 UTC; later Unix times do not fit the feed's four-digit years.
constexpr double LAST_UNIX_TIME = 253402300799.0;
// Values beyond this are not temperatures; keeping them out also keeps rounding within int.
constexpr double LARGEST_TEMPERATURE = 1000.0;

// The value of the first of `names` present in `object`, even when it is null: an upstream
// that writes the new spelling as null means "no value", not "look at the old spelling".
const json* member(const json* object, std::initializer_list<const char*> names, const char** found = nullptr)
{
    if (!object || !object->is_object())
        return nullptr;
    for (const char* name : names) {
        auto it = object->find(name);
        if (it != object->end()) {
            if (found)
                *found = name;
            return &*it;
        }
    }
    return nullptr;
}

const json* element(const json* array, std::size_t index)
{
    if (!array || !array->is_array() || index >= array->size())
        return nullptr;
    return &(*array)[index];
}

std::optional<double> number(const json* value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    double result = value->get<double>();
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

// A WMO code is a small whole number; 3.0 is taken as 3, anything else as "none".
int wmo_code(const json* value)
{
    auto code = number(value);
    if (!code || *code < 0 || *code > 999 || *code != std::floor(*code))
        return NO_WMO_CODE;
    return static_cast<int>(*code);
}

std::optional<bool> flag(const json* value)
{
    if (value && value->is_boolean())
        return value->get<bool>();
    auto n = number(value);
    if (!n)
        return std::nullopt;
    return *n != 0;
}

// ISO 8601 text with a zone ("Z", "+05:30") is moved from that zone into the place's own.
std::optional<PlaceTime> zoned_iso_time(std::string_view text, int utc_offset_seconds)
{
    int zone_offset = 0;
    if (text.size() > 1 && text.back() == 'Z') {
        text.remove_suffix(1);
    } else if (text.size() > 6 && (text[text.size() - 6] == '+' || text[text.size() - 6] == '-') && text[text.size() - 3] == ':') {
        std::string_view zone = text.substr(text.size() - 5);
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (!digit(zone[0]) || !digit(zone[1]) || !digit(zone[3]) || !digit(zone[4]))
            return std::nullopt;
        zone_offset = ((zone[0] - '0') * 10 + (zone[1] - '0')) * 3600 + ((zone[3] - '0') * 10 + (zone[4] - '0')) * 60;
        if (text[text.size() - 6] == '-')
            zone_offset = -zone_offset;
        text.remove_suffix(6);
    } else {
        return parse_iso_local_time(text);
    }
    auto written = parse_iso_local_time(text);
    if (!written || text.size() <= 10)
        return std::nullopt;
    return *written + seconds { utc_offset_seconds - zone_offset };
}

// ISO 8601 text without a zone is already the place's local time; Unix time is UTC and gets
// the place's offset.
std::optional<PlaceTime> place_time(const json* value, int utc_offset_seconds)
{
    if (value && value->is_string())
        return zoned_iso_time(value->get_ref<const std::string&>(), utc_offset_seconds);
    auto unix_time = number(value);
    if (!unix_time || *unix_time < 0 || *unix_time > LAST_UNIX_TIME)
        return std::nullopt;
    return PlaceTime { seconds { static_cast<long long>(std::floor(*unix_time)) + utc_offset_seconds } };
}

enum class DeclaredUnit { Celsius, Fahrenheit, Unknown };

// The units block names each field's unit ("°C", "°F"). An upstream that declares nothing
// answers in the API's default, Celsius; a unit we do not know drops the value rather than
// letting it pass for Celsius.
DeclaredUnit declared_unit(const json* units, const char* field)
{
    const json* unit = member(units, { field });
    if (!unit || unit->is_null())
        return DeclaredUnit::Celsius;
    if (!unit->is_string())
        return DeclaredUnit::Unknown;
    std::string text = unit->get<std::string>();
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (text == "°c" || text == "c" || text == "celsius" || text == "degc")
        return DeclaredUnit::Celsius;
    if (text == "°f" || text == "f" || text == "fahrenheit" || text == "degf")
        return DeclaredUnit::Fahrenheit;
    return DeclaredUnit::Unknown;
}

std::optional<Temperature> temperature(const json* value, DeclaredUnit unit)
{
    auto degrees = number(value);
    if (!degrees || unit == DeclaredUnit::Unknown || std::fabs(*degrees) > LARGEST_TEMPERATURE)
        return std::nullopt;
    return Temperature { *degrees, unit == DeclaredUnit::Fahrenheit ? TemperatureUnit::Fahrenheit : TemperatureUnit::Celsius };
}

std::string zone_abbreviation(const json& answer, int utc_offset_seconds)
{
    const json* given = member(&answer, { "timezone_abbreviation" });
    if (given && given->is_string()) {
        const std::string& text = given->get_ref<const std::string&>();
        bool plain = !text.empty() && text.size() <= 10;
        for (char c : text)
            plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ':');
        if (plain)
            return text;
    }
    return zone_name_for_offset(utc_offset_seconds);
}

std::vector<UpstreamDay> read_days(const json& daily, const json* units, int utc_offset_seconds)
{
    const json* times = member(&daily, { "time" });
    const char* code_name = nullptr;
    const json* codes = member(&daily, { "weather_code", "weathercode" }, &code_name);
    const json* highs = member(&daily, { "temperature_2m_max" });
    const json* lows = member(&daily, { "temperature_2m_min" });
    const json* sunrises = member(&daily, { "sunrise" });
    const json* sunsets = member(&daily, { "sunset" });
    DeclaredUnit high_unit = declared_unit(units, "temperature_2m_max");
    DeclaredUnit low_unit = declared_unit(units, "temperature_2m_min");

    std::vector<UpstreamDay> days;
    if (!times || !times->is_array())
        return days;
    for (std::size_t i = 0; i < times->size() && days.size() < MOST_FORECAST_DAYS; ++i) {
        // A day the upstream cannot date is of no use to a reader that files days by date.
        auto start = place_time(element(times, i), utc_offset_seconds);
        if (!start)
            continue;
        UpstreamDay day;
        day.date = floor<std::chrono::days>(*start);
        day.high = temperature(element(highs, i), high_unit);
        day.low = temperature(element(lows, i), low_unit);
        day.wmo_code = wmo_code(element(codes, i));
        day.sunrise = place_time(element(sunrises, i), utc_offset_seconds);
        day.sunset = place_time(element(sunsets, i), utc_offset_seconds);
        days.push_back(day);
    }
    return days;
}

CurrentConditions read_current(const json& current, const json* units, int utc_offset_seconds, const std::vector<UpstreamDay>& days)
{
    CurrentConditions conditions;
    conditions.time = place_time(member(&current, { "time" }), utc_offset_seconds);
    const char* temperature_name = "temperature_2m";
    const json* value = member(&current, { "temperature_2m", "temperature" }, &temperature_name);
    conditions.temperature = temperature(value, declared_unit(units, temperature_name));
    conditions.wmo_code = wmo_code(member(&current, { "weather_code", "weathercode" }));

    if (auto is_day = flag(member(&current, { "is_day" }))) {
        conditions.day = *is_day;
    } else if (conditions.time) {
        // Without is_day it is day between today's sunrise and sunset, when both are known.
        PlaceDay today = floor<std::chrono::days>(*conditions.time);
        for (const UpstreamDay& day : days) {
            if (day.date == today && day.sunrise && day.sunset) {
                conditions.day = *day.sunrise <= *conditions.time && *conditions.time < *day.sunset;
                break;
            }
        }
    }
    return conditions;
}

}

UpstreamReading read_upstream_answer(std::string_view body)
{
    UpstreamReading reading;
    json answer = json::parse(body.begin(), body.end(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        reading.error = "the upstream answer is not a JSON object";
        return reading;
    }
    if (auto error = flag(member(&answer, { "error" })); error && *error) {
        const json* reason = member(&answer, { "reason" });
        reading.error = "the upstream reports an error";
        if (reason && reason->is_string())
            reading.error += ": " + reason->get<std::string>();
        return reading;
    }

    UpstreamForecast forecast;
    auto offset = number(member(&answer, { "utc_offset_seconds" }));
    if (offset && std::fabs(*offset) <= LARGEST_UTC_OFFSET)
        forecast.utc_offset_seconds = static_cast<int>(*offset);
    forecast.zone = zone_abbreviation(answer, forecast.utc_offset_seconds);
    auto latitude = number(member(&answer, { "latitude" }));
    auto longitude = number(member(&answer, { "longitude" }));
    if (latitude && longitude && std::fabs(*latitude) <= 90 && std::fabs(*longitude) <= 180) {
        forecast.latitude = latitude;
        forecast.longitude = longitude;
    }

    const json* daily = member(&answer, { "daily" });
    if (daily && daily->is_object()) {
        forecast.has_daily = true;
        forecast.days = read_days(*daily, member(&answer, { "daily_units" }), forecast.utc_offset_seconds);
    }

    const json* current = member(&answer, { "current" });
    const json* units = member(&answer, { "current_units" });
    if (!current || !current->is_object()) {
        current = member(&answer, { "current_weather" });
        units = member(&answer, { "current_weather_units", "current_units" });
    }
    if (current && current->is_object())
        forecast.current = read_current(*current, units, forecast.utc_offset_seconds, forecast.days);

    if (!forecast.current && !forecast.has_daily) {
        reading.error = "the upstream answer holds neither current nor daily weather";
        return reading;
    }
    reading.forecast = std::move(forecast);
    return reading;
}

std::optional<double> answer_distance_km(const UpstreamForecast& forecast, double latitude, double longitude)
{
    if (!forecast.latitude || !forecast.longitude)
        return std::nullopt;
    // The haversine form, on a sphere of the earth's mean radius: well within a kilometre of
    // the ellipsoid's distance at these lengths.
    constexpr double EARTH_RADIUS_KM = 6371.0;
    constexpr double RADIANS = 3.14159265358979323846 / 180.0;
    double phi1 = latitude * RADIANS;
    double phi2 = *forecast.latitude * RADIANS;
    double half_dphi = (phi2 - phi1) / 2;
    double half_dlambda = (*forecast.longitude - longitude) * RADIANS / 2;
    double a = std::sin(half_dphi) * std::sin(half_dphi) + std::cos(phi1) * std::cos(phi2) * std::sin(half_dlambda) * std::sin(half_dlambda);
    return 2 * EARTH_RADIUS_KM * std::asin(std::sqrt(std::min(1.0, a)));
}
