#pragma once
// The frame the application composes for its window, at the size of the usable screen, as the
// shell's and the screens' tests look at it.

#include "render/PixelBuffer.h"

#include <memory>

namespace tavlo {
class Application;
}

std::unique_ptr<PixelBuffer> compose_frame(tavlo::Application& application);
