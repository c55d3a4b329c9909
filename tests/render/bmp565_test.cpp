#include "render/AlphaBlender.h"
#include "render/Bmp.h"
#include "render/ByteSource.h"
#include "render/Png.h"
#include "tests/render/RenderTesting.h"
#include "tests/support/ShellCommand.h"

#include <gtest/gtest.h>

namespace {

int run_bmp565(const std::string& arguments)
{
    return run_command(shell_quoted(std::string(WEATHER_TOOLS_DIR) + "/bmp565") + " " + arguments + " 2>/dev/null");
}

Pixel blend(int level, Pixel background, Pixel source)
{
    alpha_level_blender(level).span(&background, &background + 1, &source, 0, 0);
    return background;
}

}

TEST(Bmp565, ConvertsTransparencyToKeySolidAndPreBlendedPixels)
{
    TestFolders folders;
    // One row: transparent, opaque red, half-transparent white, nearly transparent, nearly
    // opaque, and half-transparent magenta (which must not turn into the key colour).
    RgbaImage image { 6, 1,
        { 0, 0, 0, 0, 255, 0, 0, 255, 255, 255, 255, 128, 255, 255, 255, 20, 0, 0, 255, 240, 255, 0, 255, 128 } };
    const std::string input = folders.root() + "/in.png";
    ASSERT_TRUE(write_png_rgba(input, image));

    for (int level : { 1, 2, 3 }) {
        SCOPED_TRACE(level);
        const std::string output = folders.root() + "/out" + std::to_string(level) + ".bmp";
        ASSERT_EQ(run_bmp565("--level " + std::to_string(level) + " " + input + " " + output), 0);
        std::string bytes = TestFolders::read_file(output);
        MemoryByteSource source(bytes);
        auto picture = read_bmp(source);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->size(), (Size { 6, 1 }));
        EXPECT_EQ(picture->at(0, 0), KEY_COLOR);
        EXPECT_EQ(picture->at(1, 0), 0xF800 | SOLID_BIT);
        const Pixel half_white = picture->at(2, 0);
        EXPECT_EQ(picture->at(3, 0), KEY_COLOR);
        EXPECT_EQ(picture->at(4, 0), 0x001F | SOLID_BIT);
        EXPECT_NE(picture->at(5, 0), KEY_COLOR);
        if (level == 2) {
            // Half white over black and over white, drawn at level 2: half grey and white.
            EXPECT_EQ(half_white & SOLID_BIT, 0);
            EXPECT_EQ(blend(2, 0x0000, half_white), 0x7BCF); // red 15, green 30, blue 15
            EXPECT_EQ(blend(2, 0xFFFF, half_white), 0xF7BE); // red 30, green 61, blue 30
        }
    }

    // Without a level, 2 is meant; bad arguments and inputs fail without writing.
    EXPECT_EQ(run_bmp565(input + " " + folders.root() + "/plain.bmp"), 0);
    EXPECT_EQ(TestFolders::read_file(folders.root() + "/plain.bmp"), TestFolders::read_file(folders.root() + "/out2.bmp"));
    EXPECT_EQ(run_bmp565("--level 4 " + input + " " + folders.root() + "/x.bmp"), 2);
    EXPECT_EQ(run_bmp565(input), 2);
    TestFolders::write_file(folders.root() + "/not.png", "not a picture");
    EXPECT_EQ(run_bmp565(folders.root() + "/not.png " + folders.root() + "/x.bmp"), 1);
    EXPECT_EQ(TestFolders::read_file(folders.root() + "/x.bmp"), "");
}

// A PNG's size comes from its header, before any pixel: a 57-byte file can claim a million
// pixels square. The reader refuses such a file instead of asking for terabytes (it threw
// std::bad_alloc), and bmp565 says it cannot read it.
TEST(Bmp565, APictureClaimingAHugeSizeIsRefusedBeforeAnythingIsAllocated)
{
    TestFolders folders;
    auto big_endian = [](std::string& out, uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>(value >> shift & 0xFF);
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        big_endian(out, static_cast<uint32_t>(data.size()));
        std::string typed = type + data;
        out += typed;
        // The chunk's CRC-32 (the reflected polynomial 0xEDB88320), bit by bit.
        uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char byte : typed) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        big_endian(out, crc ^ 0xFFFFFFFFu);
    };
    struct Case {
        uint32_t width;
        uint32_t height;
    } cases[] = { { 1000000, 1000000 }, { MAX_PNG_SIDE + 1, 1 }, { 1, MAX_PNG_SIDE + 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string header;
        big_endian(header, c.width);
        big_endian(header, c.height);
        header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
        std::string file = "\x89PNG\r\n\x1a\n";
        chunk(file, "IHDR", header);
        chunk(file, "IEND", "");
        std::string input = folders.root() + "/huge.png";
        TestFolders::write_file(input, file);
        RgbaImage image;
        EXPECT_FALSE(read_png_rgba(input, image));
        EXPECT_EQ(run_bmp565(input + " " + folders.root() + "/huge.bmp"), 1);
    }
    // Whole pictures one pixel past the side limit are refused too; at the limit they are read.
    for (auto [width, height] : { std::pair { MAX_PNG_SIDE + 1, 1u }, std::pair { 1u, MAX_PNG_SIDE + 1 }, std::pair { MAX_PNG_SIDE, 1u } }) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        RgbaImage wide;
        wide.width = static_cast<int>(width);
        wide.height = static_cast<int>(height);
        wide.pixels.assign(static_cast<size_t>(width) * height * 4, 0xFF);
        std::string input = folders.root() + "/long.png";
        ASSERT_TRUE(write_png_rgba(input, wide));
        RgbaImage image;
        EXPECT_EQ(read_png_rgba(input, image), width <= MAX_PNG_SIDE && height <= MAX_PNG_SIDE);
    }
}
