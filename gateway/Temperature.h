#pragma once
// A temperature as the upstream declared it. It keeps its own unit, so that an answer that is
// already in the requested unit is never converted there and back (which could move a value
// such as 50.5 °F across a rounding edge).

enum class TemperatureUnit { Celsius, Fahrenheit };

struct Temperature {
    double value { 0 };
    TemperatureUnit unit { TemperatureUnit::Celsius };

    // The value in `wanted` (Fahrenheit = Celsius × 1.8 + 32), not rounded.
    double in(TemperatureUnit wanted) const;
    // Whole degrees in `wanted`, rounded half away from zero.
    int whole_degrees(TemperatureUnit wanted) const;
};
