/*
 * Converts pictures between PNG files and memory through libpng's simplified API, where a
 * png_image describes the picture and the pixel bytes sit in a separate array. Reading has one
 * path: read_png_565 decodes through read_png_rgba, so the size limit there covers both, and then
 * narrows each pixel. The writers hand libpng tightly packed rows. Failures come back as false or
 * null, without a reason.
 */
#include "render/Png.h"

#include "render/Color.h"

#include <png.h>

#include <cstring>

bool write_png(const std::string& path, const PixelBuffer& buffer)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(buffer.width()) * buffer.height() * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < buffer.height(); ++y) {
        // Rows are fetched one by one because the buffer may pad them while rgb has no gaps: 3
        // pixels take 6 bytes of an 8-byte pitch.
        const Pixel* row = buffer.row(y);
        for (int x = 0; x < buffer.width(); ++x) {
            Pixel p = row[x];
            // Green 32 of 63 becomes 128 | 2 = 130.
            unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            *out++ = static_cast<uint8_t>(r << 3 | r >> 2);
            *out++ = static_cast<uint8_t>(g << 2 | g >> 4);
            *out++ = static_cast<uint8_t>(b << 3 | b >> 2);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(buffer.width());
    image.height = static_cast<png_uint_32>(buffer.height());
    image.format = PNG_FORMAT_RGB;
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool read_png_rgba(const std::string& path, RgbaImage& result)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The size comes from the file's header, before any pixel is read: a few bytes can claim a
    // million pixels square, which would ask for terabytes. No picture of ours (a skin's, a
    // golden screen) comes near this side.
    if (image.width > MAX_PNG_SIDE || image.height > MAX_PNG_SIDE) {
        png_image_free(&image);
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which derives the byte count from it; libpng then
    // converts whatever the file holds to 4 bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // Assigned only after a full decode, so a failed read leaves the caller's image as it was.
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    result.pixels = std::move(pixels);
    return true;
}

std::unique_ptr<PixelBuffer> read_png_565(const std::string& path)
{
    RgbaImage image;
    if (!read_png_rgba(path, image))
        return nullptr;
    auto buffer = PixelBuffer::create(image.width, image.height);
    if (!buffer)
        return nullptr;
    const uint8_t* in = image.pixels.data();
    for (int y = 0; y < image.height; ++y) {
        Pixel* row = buffer->row(y);
        for (int x = 0; x < image.width; ++x, in += 4)
            row[x] = to_565(Color { in[0], in[1], in[2], in[3] });
    }
    return buffer;
}

bool write_png_rgba(const std::string& path, const RgbaImage& rgba)
{
    // libpng gets a bare pointer and cannot check its length; 2 x 3 pixels need exactly 24 bytes.
    if (rgba.pixels.size() != static_cast<size_t>(rgba.width) * rgba.height * 4)
        return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(rgba.width);
    image.height = static_cast<png_uint_32>(rgba.height);
    image.format = PNG_FORMAT_RGBA;
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}
