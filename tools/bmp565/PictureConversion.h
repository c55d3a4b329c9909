#pragma once
// How a picture with an alpha channel becomes a 16-bit skin picture, which has none.
//
// A skin picture pixel is one of three kinds, and a picture is drawn through a blender whose
// level (1, 2 or 3) adds a fixed share k = 1/4, 1/2 or 3/4 of the background to see-through
// pixels:
//
//   empty (KEY_COLOR)      shows the background alone        background share 1
//   see-through            s + k x background                background share k
//   solid (SOLID_BIT set)  the pixel alone                   background share 0
//
// A pixel of opacity a would ideally show (1 - a) of the background. It becomes the kind whose
// share is nearest to 1 - a: fully transparent pixels become KEY_COLOR, fully opaque ones solid,
// and partly transparent ones whichever is nearest for the level. A see-through pixel holds its
// colour already scaled by (1 - k), so that s + k x background is the blend, rounded down per
// channel so that the sum cannot overflow into the next channel. A see-through pixel that
// would equal KEY_COLOR is moved to the nearest blue (0xF81E).

#include "render/Color.h"
#include "render/Png.h"

#include <memory>

// `level` is the alpha level (1-3) the skin will draw the picture with.
Pixel convert_pixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, int level);
std::unique_ptr<PixelBuffer> convert_picture(const RgbaImage& image, int level);
