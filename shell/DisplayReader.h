#pragma once
// Reading the screen description. The "screen" of this program is its window: its size is the
// window's size (the settings' size before the window exists), its density and orientation
// come from the screen settings.

#include "skin/DisplayInfo.h"

struct SDL_Window;

// Zeroes everything (orientation 4, dpi 0), then fills width and height, the usable area (the
// whole screen, at 0, 0), the orientation and the logical dpi.
DisplayInfo read_display_info();

// The window whose size read_display_info reports (none: the settings' size).
void set_display_window(SDL_Window* window);
