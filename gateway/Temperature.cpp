#include "gateway/Temperature.h"

#include <cmath>

double Temperature::in(TemperatureUnit wanted) const
{
    if (unit == wanted)
        return value;
    if (wanted == TemperatureUnit::Fahrenheit)
        return value * 1.8 + 32.0;
    return (value - 32.0) / 1.8;
}

int Temperature::whole_degrees(TemperatureUnit wanted) const
{
    // std::round rounds halves away from zero. The reader keeps values within a few thousand
    // degrees, so the result always fits an int.
    return static_cast<int>(std::round(in(wanted)));
}
