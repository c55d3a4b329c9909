#pragma once
// What a forecast file in the downloads folder holds for a city code, read back as the program
// reads it.

#include "fetcher/Forecast.h"
#include "tests/support/CityCodes.h"

inline City forecast_file_of(StringView code)
{
    City city;
    city.city_code = code_of(code);
    load_from_xml(city);
    return city;
}
