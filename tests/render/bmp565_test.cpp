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
