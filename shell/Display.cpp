/*
 * Pairs one pixel buffer with the SDL screen: create checks the screen and the size before making
 * it, begin_frame lends it for drawing, and present hands the finished frame to the screen.
 */
#include "shell/Display.h"

#include "shell/SdlScreen.h"

std::unique_ptr<Display> Display::create(SdlScreen& screen, Parameters& parameters)
{
    if (!screen.can_present() || parameters.width <= 0 || parameters.height <= 0)
        return nullptr;
    auto back_buffer = PixelBuffer::create_cleared(parameters.width, parameters.height);
    if (!back_buffer)
        return nullptr;
    // Frames are shown unrotated: the window itself is the screen, in the orientation asked for.
    parameters.swap_effect = 1;
    return std::unique_ptr<Display>(new Display(screen, std::move(back_buffer)));
}

Display::Display(SdlScreen& screen, std::unique_ptr<PixelBuffer> back_buffer)
    : m_screen(screen)
    , m_back_buffer(std::move(back_buffer))
{
}

PixelBuffer* Display::begin_frame()
{
    // Asked anew for each frame, so a caller must expect null even after create succeeded.
    return m_screen.can_present() ? m_back_buffer.get() : nullptr;
}

void Display::present(const PixelBuffer& frame, const Rect&)
{
    m_screen.present(frame);
}
