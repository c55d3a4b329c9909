/*
 * Turns RGBA pixels into 16-bit skin pixels one at a time: convert_picture walks the image row by
 * row, and convert_pixel picks the kind of each pixel from its opacity and the level.
 */
#include "tools/bmp565/PictureConversion.h"

#include <cmath>

Pixel convert_pixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, int level)
{
    if (alpha == 0)
        return KEY_COLOR;
    const Pixel solid = static_cast<Pixel>(to_565(Color { red, green, blue, 255 }) | SOLID_BIT);
    if (alpha == 255)
        return solid;
    // The share of the background this pixel should show, against what each kind shows.
    const double background = 1.0 - alpha / 255.0;
    // A tie goes to see-through, since both tests below are strict. At level 2, alpha 63 is 0.247
    // from the key and 0.253 from see-through, so it becomes the key; 64 to 191 are see-through,
    // 192 and up solid.
    const double to_key = 1.0 - background;
    const double to_see_through = std::abs(background - level / 4.0);
    const double to_solid = background;
    if (to_key < to_see_through && to_key < to_solid)
        return KEY_COLOR;
    if (to_solid < to_see_through)
        return solid;
    // See-through: the colour's own share of the blend, rounded down.
    const int keep = 4 - level;
    // At level 1, red 200 is held as 150.
    Color scaled { static_cast<uint8_t>(red * keep / 4), static_cast<uint8_t>(green * keep / 4),
        static_cast<uint8_t>(blue * keep / 4), 255 };
    Pixel p = static_cast<Pixel>(to_565(scaled) & ~SOLID_BIT);
    return p == KEY_COLOR ? Pixel(0xF81E) : p;
}

std::unique_ptr<PixelBuffer> convert_picture(const RgbaImage& image, int level)
{
    auto buffer = PixelBuffer::create(image.width, image.height);
    if (!buffer)
        return nullptr;
    const uint8_t* in = image.pixels.data();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x, in += 4)
            buffer->at(x, y) = convert_pixel(in[0], in[1], in[2], in[3], level);
    return buffer;
}
