/*
 * Builds the screen description from the settings, then lets the size of the registered window, a
 * pointer kept here for the whole program, take the place of theirs.
 */
#include "shell/DisplayReader.h"

#include "shell/ScreenSettings.h"

#include <SDL2/SDL.h>

namespace {

SDL_Window* g_display_window = nullptr;

}

void set_display_window(SDL_Window* window)
{
    g_display_window = window;
}

DisplayInfo read_display_info()
{
    DisplayInfo info;
    info.orientation = 4;
    info.logical_dpi = 0;
    const ScreenSettings& settings = screen_settings();
    info.logical_dpi = settings.dpi;
    info.width = settings.width;
    info.height = settings.height;
    if (g_display_window) {
        int width = 0, height = 0;
        SDL_GetWindowSize(g_display_window, &width, &height);
        // A window reporting a zero side is passed over, and the settings' size stands.
        if (width > 0 && height > 0) {
            info.width = width;
            info.height = height;
        }
    }
    info.orientation = settings.orientation;
    info.usable_width = info.width;
    info.usable_height = info.height;
    info.left = 0;
    info.top = 0;
    return info;
}
