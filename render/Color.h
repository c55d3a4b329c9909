#pragma once
// Colours as skins give them, and the RGB565 pixel every surface of the program stores.

#include <cstdint>

// One pixel: red in bits 15-11, green in bits 10-5, blue in bits 4-0.
using Pixel = uint16_t;

// Magenta marks an empty pixel in pictures and node caches; the key-aware blenders skip it.
constexpr Pixel KEY_COLOR = 0xF81F;

// The lowest green bit: set, the pixel is solid and the alpha blenders copy it unchanged;
// clear, the pixel is see-through and is mixed with the background by the blender's level.
constexpr Pixel SOLID_BIT = 0x0020;

// Four bytes in this order; 255 alpha is opaque. Fills ignore alpha.
struct Color {
    uint8_t red { 0 };
    uint8_t green { 0 };
    uint8_t blue { 0 };
    uint8_t alpha { 255 };

    friend bool operator==(const Color&, const Color&) = default;
};

// Keeps the top five, six and five bits of the channels.
constexpr Pixel to_565(Color c)
{
    return static_cast<Pixel>((c.red >> 3) << 11 | (c.green >> 2) << 5 | (c.blue >> 3));
}
