#pragma once
// Frames leave the program in the display's format: RGB565 widened to 32-bit XRGB8888, each
// channel's top bits repeated into its low bits (so 0x1F blue is 0xFF and white stays white),
// the top byte 0xFF.

#include "render/Color.h"

#include <cstddef>
#include <cstdint>

// One pixel, as every path converts it.
constexpr uint32_t to_xrgb8888(Pixel p)
{
    const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Converts `count` pixels; eight per step where the machine has SSE2.
void convert_row_to_xrgb8888(uint32_t* dst, const Pixel* src, size_t count);
