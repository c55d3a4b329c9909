#pragma once
// 16-bit BMP files: the format of every picture of a skin and of the screen recording's frames.
// Pixels are taken and written as RGB565 without conversion.

#include "render/ByteSource.h"
#include "render/PixelBuffer.h"

#include <memory>

// The largest picture read_bmp accepts; a header claiming more is refused rather than
// allocated, so a lying file cannot take the memory of the device.
constexpr int64_t max_bmp_pixels = 16 * 1024 * 1024;
constexpr int64_t max_bmp_side = 32767;

// Reads a BMP with 16 bits per pixel, bottom-up (positive height) or top-down (negative).
// Compression and colour masks are not looked at. Returns none for any other bit count, an
// impossible size or a failed allocation. A file shorter than its header promises is read as
// far as it goes; the rest of the picture is black.
std::unique_ptr<PixelBuffer> read_bmp(ByteSource& source);

// Writes a bottom-up 16-bit bit-field BMP with a 70-byte header. False at the first short write.
bool save_bmp(const PixelBuffer& buffer, ByteSink& sink);
