#pragma once
// Where a finished frame goes. The window (an SDL RGB565 streaming texture on a desktop, a
// display's back buffer on a device) implements this; rendering only knows the interface.

#include "render/Geometry.h"
#include "render/PixelBuffer.h"

class FramePresenter {
public:
    virtual ~FramePresenter() = default;

    // A buffer of the display's size to compose the next frame in, or none when the display
    // cannot be drawn on now (the frame is then skipped). It stays valid until present.
    virtual PixelBuffer* begin_frame() = 0;

    // Shows the part `area` of `frame` on the screen.
    virtual void present(const PixelBuffer& frame, const Rect& area) = 0;
};
