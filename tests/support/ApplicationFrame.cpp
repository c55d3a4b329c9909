/*
 * Renders the application into a new pixel buffer of the usable screen size, through a surface
 * wrapped around that buffer.
 */
#include "tests/support/ApplicationFrame.h"

#include "render/RenderSurface.h"
#include "shell/Application.h"

std::unique_ptr<PixelBuffer> compose_frame(tavlo::Application& application)
{
    DisplayInfo r = application.screen_rect();
    auto frame = PixelBuffer::create(r.usable_width, r.usable_height);
    RenderSurface surface = RenderSurface::wrap(*frame);
    application.render(surface);
    return frame;
}
