#include "shell/SdlScreen.h"

#include "render/PixelConvert.h"
#include "render/Png.h"
#include "runtime/Log.h"
#include "shell/ScreenSettings.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A frame is shown 1:1 at the window's corner, so whatever shows it converts its pixels once
// and hands them to the display. Writing them into the window's own surface does only that.
// A renderer adds an upload and a draw of a texture and, for OpenGL, loading the GL driver,
// which on a machine without a GPU is a software rasterizer costing three times the frame,
// twice the start-up and some 90 MB. So the window surface is used unless the user names a
// renderer (SDL_RENDER_DRIVER), or the video driver has no window surface to give.
bool renderer_asked_for()
{
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    return driver && *driver;
}

// Black over the window outside the frame's rectangle: the parts a frame smaller than the
// window leaves, and nothing else, since the frame covers the rest.
void clear_outside(SDL_Surface* surface, int width, int height)
{
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    if (surface->w > width) {
        SDL_Rect right { width, 0, surface->w - width, std::min(height, surface->h) };
        SDL_FillRect(surface, &right, black);
    }
    if (surface->h > height) {
        SDL_Rect below { 0, height, surface->w, surface->h - height };
        SDL_FillRect(surface, &below, black);
    }
}

}

#if defined(__SANITIZE_ADDRESS__)
// SDL's video start opens a D-Bus connection whose library keeps a read buffer to the end of
// the process; LeakSanitizer would report it in every program with a window.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif

std::optional<std::string> why_no_display()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        return std::string("SDL's video is not started");
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    bool drawn_nowhere = std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
    if (!drawn_nowhere || (asked && asked[0] != '\0'))
        return std::nullopt;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !x11[0]) && (!wayland || !wayland[0]))
        return std::string("DISPLAY and WAYLAND_DISPLAY are not set");
    std::string why = "cannot open";
    if (x11 && x11[0])
        why += std::string(" DISPLAY=") + x11;
    if (wayland && wayland[0])
        why += std::string(" WAYLAND_DISPLAY=") + wayland;
    return why;
}

SdlScreen::SdlScreen(const String& title, int width, int height)
{
    m_window = SDL_CreateWindow(to_utf8(title).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!m_window) {
        get_log() << "SdlScreen: no window: " << SDL_GetError() << "\n";
        return;
    }
    // A screen narrower than this has no room for any skin's layout.
    SDL_SetWindowMinimumSize(m_window, MIN_SCREEN_WIDTH, MIN_SCREEN_HEIGHT);
    // The window's surface itself, not SDL's stand-in drawn by an accelerated renderer (on
    // Linux it would try OpenGL first); a hint the user sets still wins.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (!renderer_asked_for() && SDL_GetWindowSurface(m_window)) {
        m_direct = true;
        return;
    }
    // No vsync: the main loop paces itself and sleeps when nothing changes, and a present must
    // never block a frame.
    m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (!m_renderer)
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer)
        get_log() << "SdlScreen: no renderer: " << SDL_GetError() << "\n";
}

SdlScreen::~SdlScreen()
{
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_window)
        SDL_DestroyWindow(m_window);
}

bool SdlScreen::present(const PixelBuffer& frame)
{
    if (frame.width() <= 0 || frame.height() <= 0)
        return false;
    m_presented = true;
    if (m_direct)
        return present_to_surface(frame);
    if (!m_renderer)
        return false;
    if (!m_texture || m_texture_width != frame.width() || m_texture_height != frame.height()) {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, frame.width(),
            frame.height());
        m_texture_width = m_texture ? frame.width() : 0;
        m_texture_height = m_texture ? frame.height() : 0;
        if (!m_texture)
            return false;
    }
    // Both sides are RGB565 with a pitch of their own; SDL copies row by row.
    if (SDL_UpdateTexture(m_texture, nullptr, frame.row(0), frame.pitch()) != 0)
        return false;
    SDL_Rect area { 0, 0, frame.width(), frame.height() };
    int output_width = 0, output_height = 0;
    // The frame covers the window as a rule; only a window larger than it needs the clear.
    if (SDL_GetRendererOutputSize(m_renderer, &output_width, &output_height) != 0 || output_width > frame.width()
        || output_height > frame.height())
        SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &area);
    SDL_RenderPresent(m_renderer);
    return true;
}

bool SdlScreen::present_to_surface(const PixelBuffer& frame)
{
    // Asked for every frame: a resized window hands out a new surface.
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    if (!surface)
        return false;
    const int width = std::min(frame.width(), surface->w), height = std::min(frame.height(), surface->h);
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        // The usual 24-bit display: converted here, eight pixels per step.
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return false;
        for (int y = 0; y < height; ++y)
            convert_row_to_xrgb8888(
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(surface->pitch) * y),
                frame.row(y), static_cast<size_t>(std::max(width, 0)));
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
        clear_outside(surface, frame.width(), frame.height());
        return SDL_UpdateWindowSurface(m_window) == 0;
    }
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Pixel*>(frame.row(0)), frame.width(),
        frame.height(), 16, frame.pitch(), SDL_PIXELFORMAT_RGB565);
    if (!source)
        return false;
    // The blit converts to the window's format and clips to the window.
    SDL_Rect area { 0, 0, frame.width(), frame.height() };
    const bool copied = SDL_BlitSurface(source, nullptr, surface, &area) == 0;
    SDL_FreeSurface(source);
    clear_outside(surface, frame.width(), frame.height());
    return copied && SDL_UpdateWindowSurface(m_window) == 0;
}

void SdlScreen::read_screen(PixelBuffer& into)
{
    // Black first: a window smaller than the buffer fills only its own part.
    for (int y = 0; y < into.height(); ++y)
        std::memset(into.row(y), 0, static_cast<size_t>(into.width()) * 2);
    if (into.width() <= 0 || into.height() <= 0)
        return;
    if (m_direct) {
        // What was last written into the window's surface, as much as both have.
        SDL_Surface* surface = SDL_GetWindowSurface(m_window);
        if (!surface || SDL_LockSurface(surface) != 0)
            return;
        const int width = std::min(into.width(), surface->w), height = std::min(into.height(), surface->h);
        if (width > 0 && height > 0)
            SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                SDL_PIXELFORMAT_RGB565, into.row(0), into.pitch());
        SDL_UnlockSurface(surface);
        return;
    }
    // Never more than the buffer holds: the window may already have grown without the caller
    // having heard of it. SDL clips the area to what the window has.
    SDL_Rect area { 0, 0, into.width(), into.height() };
    if (m_renderer)
        SDL_RenderReadPixels(m_renderer, &area, SDL_PIXELFORMAT_RGB565, into.row(0), into.pitch());
}

void SdlScreen::raise()
{
    if (m_window) {
        SDL_RestoreWindow(m_window);
        SDL_RaiseWindow(m_window);
    }
}

bool SdlScreen::set_icon(const std::string& png_path)
{
    RgbaImage image;
    if (!m_window || !read_png_rgba(png_path, image) || image.width <= 0 || image.height <= 0)
        return false;
    // The bytes are red, green, blue, alpha in memory order: SDL's RGBA32 on any machine.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(image.pixels.data(), image.width, image.height, 32,
        image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon)
        return false;
    SDL_SetWindowIcon(m_window, icon);
    SDL_FreeSurface(icon);
    return true;
}

Point SdlScreen::position() const
{
    Point at;
    if (m_window)
        SDL_GetWindowPosition(m_window, &at.x, &at.y);
    return at;
}
