#include "gateway/ConditionCode.h"

#include <array>

int feed_condition_code(int wmo_code, DayPart part)
{
    const bool day = part == DayPart::Day;
    switch (wmo_code) {
    case 0: return day ? 32 : 31;  // sunny / clear night
    case 1: return day ? 34 : 33;  // fair
    case 2: return day ? 30 : 29;  // partly cloudy
    case 3: return 26;             // cloudy
    case 45: case 48: return 20;   // fog, rime fog
    case 51: case 53: case 55: return 9;  // drizzle
    case 56: case 57: return 8;    // freezing drizzle
    case 61: return 11;            // slight rain
    case 63: case 65: return 12;   // moderate and heavy rain
    case 66: case 67: return 10;   // freezing rain
    case 71: return 14;            // slight snow fall
    case 73: return 16;            // moderate snow fall
    case 75: return 41;            // heavy snow fall
    case 77: return 13;            // snow grains
    case 80: return 40;            // slight rain showers
    case 81: return 11;            // moderate rain showers
    case 82: return 12;            // violent rain showers
    case 85: return 42;            // slight snow showers
    case 86: return 46;            // heavy snow showers
    case 95: return 4;             // thunderstorm
    case 96: case 99: return 3;    // thunderstorm with hail
    default: return FEED_CODE_NOT_AVAILABLE;
    }
}

std::string_view condition_text(int feed_code)
{
    static constexpr std::array<std::string_view, 48> names {
        "Tornado", "Tropical Storm", "Hurricane", "Severe Thunderstorms", "Thunderstorms",
        "Mixed Rain And Snow", "Mixed Rain And Sleet", "Mixed Snow And Sleet", "Freezing Drizzle",
        "Drizzle", "Freezing Rain", "Showers", "Showers", "Snow Flurries", "Light Snow Showers",
        "Blowing Snow", "Snow", "Hail", "Sleet", "Dust", "Foggy", "Haze", "Smoky", "Blustery",
        "Windy", "Cold", "Cloudy", "Mostly Cloudy", "Mostly Cloudy", "Partly Cloudy",
        "Partly Cloudy", "Clear", "Sunny", "Fair", "Fair", "Mixed Rain And Hail", "Hot",
        "Isolated Thunderstorms", "Scattered Thunderstorms", "Scattered Thunderstorms",
        "Scattered Showers", "Heavy Snow", "Scattered Snow Showers", "Heavy Snow",
        "Partly Cloudy", "Thundershowers", "Snow Showers", "Isolated Thundershowers",
    };
    if (feed_code >= 0 && feed_code < static_cast<int>(names.size()))
        return names[static_cast<std::size_t>(feed_code)];
    return "Not Available";
}
