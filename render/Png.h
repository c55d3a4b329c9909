#pragma once
// PNG files for people to look at: golden images of the tests, and the pictures authors draw
// before bmp565 turns them into skin pictures. RGB565 is widened to 8 bits per channel by
// repeating the top bits, so reading a written file gives back the same pixels.

#include "render/PixelBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Straight (not premultiplied) 8-bit red, green, blue, alpha, row after row.
struct RgbaImage {
    int width { 0 };
    int height { 0 };
    std::vector<uint8_t> pixels;
};

// Pictures wider or taller than this are refused when read.
constexpr uint32_t MAX_PNG_SIDE = 8192;

bool write_png(const std::string& path, const PixelBuffer& buffer);
std::unique_ptr<PixelBuffer> read_png_565(const std::string& path);
bool read_png_rgba(const std::string& path, RgbaImage& image);
bool write_png_rgba(const std::string& path, const RgbaImage& image);
