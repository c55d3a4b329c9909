#pragma once
// The one SDL window of the program. Frames are composed in RGB565 by our own code and written
// into the window's surface, converted to its format on the way; only when a renderer is asked
// for (SDL_RENDER_DRIVER) or the video driver has no window surface do they go through a
// renderer and an RGB565 streaming texture.

#include "render/Geometry.h"
#include "render/PixelBuffer.h"
#include "runtime/String.h"

#include <optional>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

// With SDL's video started: why there is no display to show a window on, or nothing when there
// is one. Without a display SDL falls back on a driver that draws nowhere (a window "shown" there
// waits for ever for a user who cannot see it); that counts as a display only when asked for by
// name through SDL_VIDEODRIVER, as headless runs do.
std::optional<std::string> why_no_display();

class SdlScreen {
public:
    // Opens a resizable window of the given size. is_open() tells whether it worked.
    SdlScreen(const String& title, int width, int height);
    ~SdlScreen();
    SdlScreen(const SdlScreen&) = delete;
    SdlScreen& operator=(const SdlScreen&) = delete;

    bool is_open() const { return m_window != nullptr; }
    // False when neither the window's surface nor a renderer could be had: nothing can be shown.
    bool can_present() const { return m_direct || m_renderer != nullptr; }
    SDL_Window* window() const { return m_window; }

    // Shows the whole buffer at the window's top-left corner, 1:1.
    bool present(const PixelBuffer& frame);
    // Whether a frame was ever shown. Until then the window holds nothing of the program's:
    // its fresh surface is black.
    bool has_presented() const { return m_presented; }

    // What the window shows now (the last frame presented) from its top-left corner, as much
    // as fits the buffer; black where the window has no pixels or cannot be read.
    void read_screen(PixelBuffer& into);

    void raise();
    // Where the window's top-left corner is on the screen.
    Point position() const;

    // Gives the window the icon of a PNG file (docks and task bars of X11 show it; Wayland's
    // take the icon of the desktop entry named by the app id). False when the file cannot be
    // read; the window then keeps the desktop's generic icon.
    bool set_icon(const std::string& png_path);

private:
    bool present_to_surface(const PixelBuffer& frame);

    SDL_Window* m_window { nullptr };
    bool m_direct { false };
    bool m_presented { false };
    SDL_Renderer* m_renderer { nullptr };
    SDL_Texture* m_texture { nullptr };
    int m_texture_width { 0 };
    int m_texture_height { 0 };
};
