#include "shell/SdlScreen.h"

#include "runtime/Log.h"

#include <SDL2/SDL.h>

#include <cstring>

SdlScreen::SdlScreen(const String& title, int width, int height)
{
    m_window = SDL_CreateWindow(to_utf8(title).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!m_window) {
        get_log() << "SdlScreen: no window: " << SDL_GetError() << "\n";
        return;
    }
    // A screen narrower than this has no room for any skin's layout.
    SDL_SetWindowMinimumSize(m_window, 64, 64);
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
    if (!m_renderer || frame.width() <= 0 || frame.height() <= 0)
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
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &area);
    SDL_RenderPresent(m_renderer);
    return true;
}

void SdlScreen::read_screen(PixelBuffer& into)
{
    // Black first: a window smaller than the buffer fills only its own part.
    for (int y = 0; y < into.height(); ++y)
        std::memset(into.row(y), 0, static_cast<size_t>(into.width()) * 2);
    // Never more than the buffer holds: the window may already have grown without the caller
    // having heard of it. SDL clips the area to what the window has.
    SDL_Rect area { 0, 0, into.width(), into.height() };
    if (m_renderer && into.width() > 0 && into.height() > 0)
        SDL_RenderReadPixels(m_renderer, &area, SDL_PIXELFORMAT_RGB565, into.row(0), into.pitch());
}

void SdlScreen::raise()
{
    if (m_window) {
        SDL_RestoreWindow(m_window);
        SDL_RaiseWindow(m_window);
    }
}
