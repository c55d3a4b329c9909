#pragma once
// Command-line words shared by the skin authors' viewers: whole numbers, sizes written as
// WIDTHxHEIGHT and colours written as #RRGGBB. Each answers false for anything else.

#include "render/Color.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

inline bool parse_int(std::string_view text, int& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A size of 1 to 8192 pixels on each side.
inline bool parse_size(std::string_view text, int& width, int& height)
{
    size_t x = text.find('x');
    return x != std::string_view::npos && parse_int(text.substr(0, x), width) && parse_int(text.substr(x + 1), height)
        && width > 0 && height > 0 && width <= 8192 && height <= 8192;
}

inline bool parse_color(std::string_view text, Color& color)
{
    if (text.size() != 7 || text[0] != '#')
        return false;
    uint8_t* channels[3] = { &color.red, &color.green, &color.blue };
    for (int i = 0; i < 3; ++i) {
        unsigned value = 0;
        const char* first = text.data() + 1 + 2 * i;
        auto [end, error] = std::from_chars(first, first + 2, value, 16);
        if (error != std::errc() || end != first + 2)
            return false;
        *channels[i] = static_cast<uint8_t>(value);
    }
    return true;
}
