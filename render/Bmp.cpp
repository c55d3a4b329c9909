#include "render/Bmp.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

uint32_t u32_at(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void put_u16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_u32(uint8_t* p, uint32_t v)
{
    put_u16(p, v);
    put_u16(p + 2, v >> 16);
}

// Skips up to n bytes in steps a 32-bit source can take.
void skip_bytes(ByteSource& source, int64_t n)
{
    while (n > 0) {
        uint32_t step = n > 0x40000000 ? 0x40000000u : static_cast<uint32_t>(n);
        uint32_t skipped = source.skip(step);
        if (skipped == 0)
            return;
        n -= skipped;
    }
}

}

std::unique_ptr<PixelBuffer> read_bmp(ByteSource& source)
{
    // The two headers; what a short file leaves unread stays 0.
    uint8_t header[54] = {};
    uint32_t got = source.read(header, 14);
    if (got == 14)
        got += source.read(header + 14, 40);
    uint16_t bit_count = u16_at(header + 28);
    if (bit_count != 16)
        return nullptr;
    uint32_t data_offset = u32_at(header + 10);
    int32_t width = static_cast<int32_t>(u32_at(header + 18));
    int32_t height = static_cast<int32_t>(u32_at(header + 22));
    int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    if (width < 0 || width > max_bmp_side || rows > max_bmp_side || static_cast<int64_t>(width) * rows > max_bmp_pixels)
        return nullptr;

    // The data may not start before the end of the headers: the stream cannot go back.
    if (data_offset > got)
        skip_bytes(source, static_cast<int64_t>(data_offset) - got);

    // Rows the file does not reach stay black.
    auto buffer = PixelBuffer::create_cleared(width, static_cast<int>(rows));
    if (!buffer)
        return nullptr;
    // A file row and a buffer row are both the pixels rounded up to 4 bytes, so each file row,
    // padding and all, is read straight into its buffer row, and a top-down file in one read.
    const uint32_t stride = static_cast<uint32_t>(16 * width + 31) / 32 * 4;
    static_assert(PixelBuffer::pitch_for(3) == 8 && PixelBuffer::pitch_for(4) == 8, "a buffer row is a 16-bit BMP row");
    if (height < 0) {
        source.read(buffer->row(0), stride * static_cast<uint32_t>(rows));
    } else {
        for (int64_t y = rows - 1; y >= 0 && stride > 0; --y) {
            if (source.read(buffer->row(static_cast<int>(y)), stride) < stride)
                break;
        }
    }
    // Pixel files are little-endian, like every machine this program runs on.
    static_assert(std::endian::native == std::endian::little);
    return buffer;
}

bool save_bmp(const PixelBuffer& buffer, ByteSink& sink)
{
    const uint32_t width = static_cast<uint32_t>(buffer.width());
    const uint32_t height = static_cast<uint32_t>(buffer.height());
    const uint32_t stride = (16 * width + 31) / 32 * 4;
    const uint32_t image_size = stride * height;

    uint8_t header[70] = {};
    put_u16(header + 0, 0x4D42);
    put_u32(header + 2, 70 + image_size);
    put_u32(header + 10, 70);
    put_u32(header + 14, 40);
    put_u32(header + 18, width);
    put_u32(header + 22, height);
    put_u16(header + 26, 1);
    put_u16(header + 28, 16);
    put_u32(header + 30, 3);
    put_u32(header + 34, image_size);
    put_u32(header + 38, 2834);
    put_u32(header + 42, 2834);
    put_u32(header + 54, 0x0000F800);
    put_u32(header + 58, 0x000007E0);
    put_u32(header + 62, 0x0000001F);
    if (sink.write(header, sizeof header) != sizeof header)
        return false;

    if (stride == 0)
        return true;
    std::vector<uint8_t> row(stride, 0);
    for (uint32_t i = 0; i < height; ++i) {
        std::memcpy(row.data(), buffer.row(static_cast<int>(height - 1 - i)), width * 2);
        if (sink.write(row.data(), stride) != stride)
            return false;
    }
    return true;
}
