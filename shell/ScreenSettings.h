#pragma once
// The screen the window pretends to be: its size, density and orientation. A desktop has no
// fixed screen, so these come from settings: by default a VGA smartphone (480 x 640 at 192 dpi,
// where skins draw at font_scale 1), changed on the command line with "--size 480x640" and
// "--dpi 192". The window starts at this size; when the user resizes it, the size follows the
// window. The orientation stays 0 (upright): a desktop window is turned by giving it another
// size.

#include <string>
#include <vector>

struct ScreenSettings {
    int width { 480 };
    int height { 640 };
    int dpi { 192 };
    int orientation { 0 };
};

// The smallest window the screens still lay out in; the window cannot be made smaller.
constexpr int MIN_SCREEN_WIDTH = 120;
constexpr int MIN_SCREEN_HEIGHT = 160;

// The process-wide settings the window is created with.
ScreenSettings& screen_settings();

// Takes "--size WxH" and "--dpi N" out of `arguments` into `settings` and leaves every other
// argument in place. False (with `error` set, one line) for a malformed value or a size below
// MIN_SCREEN_WIDTH x MIN_SCREEN_HEIGHT.
bool parse_screen_options(std::vector<std::string>& arguments, ScreenSettings& settings, std::string& error);

// "480x640" into width and height; false for anything else or sides outside 1 ... 8192.
bool parse_screen_size(const std::string& text, int& width, int& height);
