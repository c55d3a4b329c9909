#pragma once
// City codes written into a test: the code of a literal the test knows to be one.

#include "runtime/CityCode.h"

#include <stdexcept>

inline CityCode code_of(StringView text)
{
    std::optional<CityCode> code = CityCode::from_text(text);
    if (!code)
        throw std::invalid_argument("not a city code: " + to_utf8(text));
    return *code;
}
