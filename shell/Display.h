#pragma once
// The display object of normal running (display mode): an RGB565 back buffer of the display's
// size and the swap that shows it in the window. The back buffer keeps the last frame drawn,
// which the screen recording stores before the next one is composed.

#include "render/FramePresenter.h"

#include <memory>

class SdlScreen;

class Display final : public FramePresenter {
public:
    // The display parameters the kit chose: the size it made, its orientation and swap effect.
    struct Parameters {
        int width { 0 };
        int height { 0 };
        int orientation { 0 };
        int swap_effect { 1 };
    };

    // Creates a display of the requested size on the screen; none when the screen cannot show
    // frames or the buffer cannot be had. Writes the chosen parameters back.
    static std::unique_ptr<Display> create(SdlScreen& screen, Parameters& parameters);

    // The back buffer, or none when a scene cannot be begun now.
    PixelBuffer* begin_frame() override;
    // Swaps: shows the back buffer (the whole of it; `area` only says what changed).
    void present(const PixelBuffer& frame, const Rect& area) override;

    PixelBuffer& back_buffer() { return *m_back_buffer; }

private:
    Display(SdlScreen& screen, std::unique_ptr<PixelBuffer> back_buffer);

    SdlScreen& m_screen;
    std::unique_ptr<PixelBuffer> m_back_buffer;
};
