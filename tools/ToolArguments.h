#pragma once
// What the tools' command lines share: --help and --version, the one-line answer to a wrong
// command line, and the words of the skin authors' viewers (whole numbers, sizes written as
// WIDTHxHEIGHT and colours written as #RRGGBB, each answering false for anything else).

#include "render/Color.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// A tool's name, its synopsis (the arguments after the name, as "usage:" shows them) and the
// rest of its --help text.
struct ToolCommandLine {
    const char* name;
    const char* synopsis;
    const char* help;
};

// When an argument is --help (or -h) or --version, prints the help text or "NAME VERSION" on
// standard output and gives the exit code, 0; nothing otherwise.
inline std::optional<int> answer_help_or_version(const ToolCommandLine& tool, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::printf("usage: %s %s\n%s", tool.name, tool.synopsis, tool.help);
            return 0;
        }
        if (argument == "--version") {
            std::printf("%s %s\n", tool.name, WEATHER_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

// A wrong command line: one line on standard error that says what is wrong and how the tool is
// called; gives the exit code, 2.
inline int command_line_error(const ToolCommandLine& tool, const std::string& problem)
{
    std::fprintf(stderr, "%s: %s; usage: %s %s\n", tool.name, problem.c_str(), tool.name, tool.synopsis);
    return 2;
}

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

// The words WIDTHxHEIGHT and DPI of the skin viewers: what is wrong with them, or nothing.
inline std::optional<std::string> read_view_size(const std::string& size, const std::string& dpi_text, int& width, int& height, int& dpi)
{
    if (!parse_size(size, width, height))
        return "the size wants WIDTHxHEIGHT, 1 to 8192 each (such as 480x640), not '" + size + "'";
    if (!parse_int(dpi_text, dpi) || dpi <= 0 || dpi > 2000)
        return "the DPI wants a whole number from 1 to 2000 (such as 192), not '" + dpi_text + "'";
    return std::nullopt;
}

inline std::string not_a_color(const std::string& text)
{
    return "--background wants a colour written #RRGGBB, not '" + text + "'";
}
