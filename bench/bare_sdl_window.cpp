// The floor of a start: a bare SDL program that opens a 480 x 640 window, fills it once,
// shows it and says "shown" on standard output, then ends. main_screen_bench starts it beside
// Weather, start_bench beside skinwindow. Its window surface is SDL's own, as the shell's is:
// without the hint SDL would draw it through its first renderer, OpenGL, which without a GPU is
// a software rasterizer that costs more to load than the rest of the start.

#include <SDL.h>

#include <cstdio>

int main()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 480, 640, 0);
    if (!window)
        return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 22, 38, 58));
        SDL_UpdateWindowSurface(window);
    }
    std::puts("shown");
    std::fflush(stdout);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
