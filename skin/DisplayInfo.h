#pragma once
// The screen description: what the window reads from the display and what the skin loader
// and the screens size themselves by. The shell fills it in; the skin loader reads only the
// logical dpi.

struct DisplayInfo {
    int width { 0 };
    int height { 0 };
    int left { 0 };
    int top { 0 };
    int usable_width { 0 };
    int usable_height { 0 };
    // 0, 1, 2, 3 for 0, 90, 180 and 270 degrees; 0 when it cannot be read; 4 before it is read.
    int orientation { 4 };
    // Logical pixels per inch, vertical.
    int logical_dpi { 0 };
};
