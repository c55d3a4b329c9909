/*
 * Both factories check the raw text before they build anything, so UTF-8 input is widened only
 * once it is known to be ASCII.
 */
#include "runtime/CityCode.h"

#include "runtime/Log.h"

std::optional<CityCode> CityCode::from_text(StringView text)
{
    if (!is_valid(text))
        return std::nullopt;
    return CityCode(String(text));
}

std::optional<CityCode> CityCode::from_utf8(std::string_view text)
{
    if (!is_valid(text))
        return std::nullopt;
    return CityCode(widen(text));
}

LogStream& operator<<(LogStream& log, const CityCode& code)
{
    return log << code.text();
}
