#include "render/PixelConvert.h"

#include <gtest/gtest.h>

#include <vector>

// Each channel widened by repeating its top bits, written out per channel.
TEST(PixelConvert, ChannelsKeepTheirEndsAndRepeatTheirTopBits)
{
    EXPECT_EQ(to_xrgb8888(0x0000), 0xFF000000u);
    EXPECT_EQ(to_xrgb8888(0xFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(to_xrgb8888(0xF800), 0xFFFF0000u);
    EXPECT_EQ(to_xrgb8888(0x07E0), 0xFF00FF00u);
    EXPECT_EQ(to_xrgb8888(0x001F), 0xFF0000FFu);
    // 10000 red, 100000 green, 10000 blue: 0x84, 0x82, 0x84.
    EXPECT_EQ(to_xrgb8888(0x8410), 0xFF848284u);
}

// The row converts every pixel value as the one-pixel form does, at every length and offset
// around the eight-pixel step, and writes nothing past the row.
TEST(PixelConvert, RowsGiveThePixelFormAtEveryLengthAndOffset)
{
    std::vector<Pixel> all(0x10000);
    for (uint32_t p = 0; p <= 0xFFFF; ++p)
        all[p] = Pixel(p);
    std::vector<uint32_t> out(0x10000 + 1, 0x12345678u);
    convert_row_to_xrgb8888(out.data(), all.data(), all.size());
    for (uint32_t p = 0; p <= 0xFFFF; ++p)
        ASSERT_EQ(out[p], to_xrgb8888(Pixel(p))) << p;
    EXPECT_EQ(out[0x10000], 0x12345678u);
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t count = 0; count <= 33; ++count) {
            std::vector<uint32_t> row(64, 7u);
            convert_row_to_xrgb8888(row.data() + offset, all.data() + 0x7F00 + offset, count);
            for (size_t i = 0; i < row.size(); ++i) {
                const bool inside = i >= offset && i < offset + count;
                ASSERT_EQ(row[i], inside ? to_xrgb8888(all[0x7F00 + i]) : 7u) << offset << " " << count << " " << i;
            }
        }
}
