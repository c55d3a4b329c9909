/*
 * Turns command-line text into the window's size and density. parse_screen_options walks the
 * arguments once and sends each value through parse_screen_size or parse_int. Accepted values go
 * into whichever settings object the caller passes, which need not be the shared one from
 * screen_settings().
 */
#include "shell/ScreenSettings.h"

#include <charconv>
#include <string>

namespace {

bool parse_int(std::string_view text, int& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so "192dpi" parses as 192 and only the end check
    // rejects it.
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}

ScreenSettings& screen_settings()
{
    static ScreenSettings settings;
    return settings;
}

bool parse_screen_size(const std::string& text, int& width, int& height)
{
    size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    int w = 0, h = 0;
    // Only the first 'x' splits: "480x640x2" leaves "640x2" for the height, which fails.
    if (!parse_int(std::string_view(text).substr(0, x), w) || !parse_int(std::string_view(text).substr(x + 1), h))
        return false;
    if (w < 1 || h < 1 || w > 8192 || h > 8192)
        return false;
    width = w;
    height = h;
    return true;
}

bool parse_screen_options(std::vector<std::string>& arguments, ScreenSettings& settings, std::string& error)
{
    // Replaces `arguments` only on success, so a failed parse leaves the caller's list whole.
    std::vector<std::string> rest;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool is_option = argument == "--size" || argument == "--dpi";
        if (!is_option) {
            rest.push_back(argument);
            continue;
        }
        if (i + 1 >= arguments.size()) {
            error = argument + " needs a value";
            return false;
        }
        // Advancing i consumes the value, so "--size --dpi" reads "--dpi" as a malformed size.
        const std::string& value = arguments[++i];
        bool ok = false;
        if (argument == "--size") {
            int width = 0;
            int height = 0;
            ok = parse_screen_size(value, width, height);
            // 100x200 parses, but 100 is below 120, so it gets this more specific message.
            if (ok && (width < MIN_SCREEN_WIDTH || height < MIN_SCREEN_HEIGHT)) {
                error = "--size " + value + " is too small: the smallest window is " + std::to_string(MIN_SCREEN_WIDTH)
                    + "x" + std::to_string(MIN_SCREEN_HEIGHT);
                return false;
            }
            if (ok) {
                settings.width = width;
                settings.height = height;
            }
        } else {
            int dpi = 0;
            ok = parse_int(value, dpi) && dpi > 0 && dpi <= 2000;
            if (ok)
                settings.dpi = dpi;
        }
        if (!ok) {
            error = "bad value for " + argument + ": " + value;
            return false;
        }
    }
    arguments = std::move(rest);
    return true;
}
