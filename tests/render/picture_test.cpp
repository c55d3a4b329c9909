#include "render/AlphaBlender.h"
#include "render/Bmp.h"
#include "render/CopyBlender.h"
#include "render/KeyBlender.h"
#include "render/Picture.h"
#include "render/SkinPicture.h"
#include "tests/render/RenderTesting.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>

namespace {

void put16(std::string& s, size_t at, uint32_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, size_t at, uint32_t v)
{
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

uint32_t get32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// A BMP file made by hand: the two headers, `gap` bytes (colour masks), then the rows as given
// in file order, each padded to 4 bytes with 0xEE.
std::string bmp_file(int width, int height, int bits, const std::vector<std::vector<uint16_t>>& rows, int gap = 12)
{
    std::string file(54 + gap, '\0');
    put16(file, 0, 0x4D42);
    put32(file, 10, static_cast<uint32_t>(54 + gap));
    put32(file, 14, 40);
    put32(file, 18, static_cast<uint32_t>(width));
    put32(file, 22, static_cast<uint32_t>(height));
    put16(file, 26, 1);
    put16(file, 28, static_cast<uint32_t>(bits));
    put32(file, 30, 3);
    for (const auto& row : rows) {
        std::string bytes;
        for (uint16_t p : row) {
            bytes.push_back(static_cast<char>(p & 0xFF));
            bytes.push_back(static_cast<char>(p >> 8));
        }
        while (bytes.size() % 4)
            bytes.push_back('\xEE');
        file += bytes;
    }
    put32(file, 2, static_cast<uint32_t>(file.size()));
    return file;
}

std::unique_ptr<PixelBuffer> read(const std::string& file)
{
    MemoryByteSource source(file);
    return read_bmp(source);
}

std::vector<Pixel> row_of(const PixelBuffer& buffer, int y)
{
    return std::vector<Pixel>(buffer.row(y), buffer.row(y) + buffer.width());
}

// A picture whose pixel at (x, y) is y * 256 + x, with SOLID_BIT set so alpha blenders copy it.
std::shared_ptr<Picture> position_picture(int width, int height)
{
    auto store = position_buffer(width, height);
    return std::make_shared<Picture>(u"test", std::move(store));
}

}

TEST(Bmp, ReadsBottomUpAndTopDownRows)
{
    auto bottom_up = read(bmp_file(3, 2, 16, { { 1, 2, 3 }, { 4, 5, 6 } }));
    ASSERT_TRUE(bottom_up);
    EXPECT_EQ(bottom_up->size(), (Size { 3, 2 }));
    EXPECT_EQ(row_of(*bottom_up, 0), (std::vector<Pixel> { 4, 5, 6 }));
    EXPECT_EQ(row_of(*bottom_up, 1), (std::vector<Pixel> { 1, 2, 3 }));

    auto top_down = read(bmp_file(3, -2, 16, { { 1, 2, 3 }, { 4, 5, 6 } }));
    ASSERT_TRUE(top_down);
    EXPECT_EQ(top_down->size(), (Size { 3, 2 }));
    EXPECT_EQ(row_of(*top_down, 0), (std::vector<Pixel> { 1, 2, 3 }));
    EXPECT_EQ(row_of(*top_down, 1), (std::vector<Pixel> { 4, 5, 6 }));
}

TEST(Bmp, TakesFiveFiveFivePixelsUnconvertedAndRefusesOtherDepths)
{
    // A 5-5-5 file says so only in its masks, which are not looked at.
    std::string file = bmp_file(2, 1, 16, { { 0x7FFF, 0x001F } });
    put32(file, 54, 0x7C00);
    put32(file, 58, 0x03E0);
    put32(file, 62, 0x001F);
    auto buffer = read(file);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(row_of(*buffer, 0), (std::vector<Pixel> { 0x7FFF, 0x001F }));

    for (int bits : { 1, 8, 24, 32, 0 })
        EXPECT_FALSE(read(bmp_file(2, 1, bits, { { 1, 2, 3 } }))) << bits;
    EXPECT_FALSE(read(""));
    EXPECT_FALSE(read("BM"));
}

TEST(Bmp, BadFilesNeverReadOutsideAndGiveNoneOrAPartlyFilledPicture)
{
    // Truncated in the middle of the second row: what is there is used, the rest is black.
    std::string file = bmp_file(2, -3, 16, { { 1, 2 }, { 3, 4 }, { 5, 6 } });
    auto truncated = read(file.substr(0, file.size() - 6));
    ASSERT_TRUE(truncated);
    EXPECT_EQ(row_of(*truncated, 0), (std::vector<Pixel> { 1, 2 }));
    EXPECT_EQ(row_of(*truncated, 1), (std::vector<Pixel> { 3, 0 }));
    EXPECT_EQ(row_of(*truncated, 2), (std::vector<Pixel> { 0, 0 }));

    // A data offset beyond the file leaves a black picture of the stated size.
    std::string far = bmp_file(2, 2, 16, { { 1, 2 }, { 3, 4 } });
    put32(far, 10, 100000);
    auto beyond = read(far);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(row_of(*beyond, 0), (std::vector<Pixel> { 0, 0 }));

    // A data offset inside the headers cannot rewind the stream: reading goes on from there.
    std::string early = bmp_file(1, 1, 16, { { 7 } }, 0);
    put32(early, 10, 4);
    ASSERT_TRUE(read(early));

    // Lying sizes are refused rather than allocated.
    for (auto [w, h] : { std::pair { 0x7FFFFFFF, 1 }, { 1, 0x7FFFFFFF }, { 65536, 65536 }, { -4, 2 },
             { 2, static_cast<int>(0x80000000u) } }) {
        std::string lying = bmp_file(1, 1, 16, { { 7 } });
        put32(lying, 18, static_cast<uint32_t>(w));
        put32(lying, 22, static_cast<uint32_t>(h));
        EXPECT_FALSE(read(lying)) << w << " x " << h;
    }
    // An empty picture is a real, empty picture.
    auto empty = read(bmp_file(0, 0, 16, {}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), (Size { 0, 0 }));
}

TEST(Bmp, SaveWritesTheSeventyByteHeaderAndBottomUpRows)
{
    auto buffer = PixelBuffer::create(3, 1);
    buffer->at(0, 0) = 0x1234;
    buffer->at(1, 0) = 0xF800;
    buffer->at(2, 0) = 0x001F;
    MemoryByteSink sink;
    ASSERT_TRUE(save_bmp(*buffer, sink));
    const std::string& bytes = sink.bytes();
    ASSERT_EQ(bytes.size(), 78u);
    const unsigned char header[70] = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 70, 0, 0, 0, // file header
        40, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 16, 0, 3, 0, 0, 0, 8, 0, 0, 0, // size .. image size
        0x12, 0x0B, 0, 0, 0x12, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 2834 ppm twice, colours
        0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0, 0, 0, 0, 0, // masks
    };
    EXPECT_EQ(std::memcmp(bytes.data(), header, 70), 0);
    EXPECT_EQ(bytes.substr(70, 6), std::string("\x34\x12\x00\xF8\x1F\x00", 6));

    // Written bottom row first, and read back the same.
    std::mt19937 random(7);
    auto picture = random_buffer(random, 5, 4);
    MemoryByteSink out;
    ASSERT_TRUE(save_bmp(*picture, out));
    EXPECT_EQ(get32(out.bytes(), 2), 70u + 12 * 4);
    EXPECT_EQ(out.bytes().substr(70, 10), std::string(reinterpret_cast<const char*>(picture->row(3)), 10));
    auto back = read(out.bytes());
    ASSERT_TRUE(back);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(row_of(*back, y), row_of(*picture, y));

    // A sink that refuses bytes makes the save fail, in the header and in the rows.
    for (size_t limit : { size_t(0), size_t(69), size_t(70 + 12), size_t(70 + 47) }) {
        MemoryByteSink short_sink(limit);
        EXPECT_FALSE(save_bmp(*picture, short_sink)) << limit;
    }
}

TEST(Picture, LoadsA16BitFileOrFallsBackToTheDefaultWithALogLine)
{
    TestFolders folders;
    enable_log();
    const std::string base = folders.app() + "/skin_picture";
    TestFolders::write_file(base + ".bmp", bmp_file(3, 2, 16, { { 1, 2, 3 }, { 4, 5, 6 } }));
    TestFolders::write_file(folders.app() + "/deep.bmp", bmp_file(3, 2, 24, { { 1, 2, 3 }, { 4, 5, 6 } }));

    SkinPicture loaded = load_565(from_utf8(base));
    EXPECT_FALSE(loaded.is_default());
    EXPECT_EQ(loaded.picture->size(), (Size { 3, 2 }));
    EXPECT_EQ(loaded.picture->name(), from_utf8(base));
    EXPECT_EQ(loaded.a, (Point { 0, 0 }));
    EXPECT_EQ(loaded.b, (Point { 0, 0 }));
    EXPECT_EQ(loaded.c, (Point { 3, 2 }));
    EXPECT_EQ(loaded.d, (Point { 3, 2 }));
    EXPECT_EQ(loaded.picture->store().at(0, 0), 4);

    SkinPicture deep = load_565(from_utf8(folders.app() + "/deep"));
    SkinPicture missing = load_565(from_utf8(folders.app() + "/missing"));
    for (const SkinPicture* failed : { &deep, &missing }) {
        EXPECT_TRUE(failed->is_default());
        EXPECT_EQ(failed->size(), (Size { 0, 0 }));
        EXPECT_EQ(failed->picture->size(), (Size { 1, 1 }));
        EXPECT_TRUE(failed->picture->name().empty());
    }
    EXPECT_EQ(log_text(folders),
        "load_565 " + folders.app() + "/deep is not 16bit bitmap\n" + "load_565 " + folders.app()
            + "/missing is not 16bit bitmap\n");
}

TEST(Picture, MakeMaskKeepsRedAndTheSolidBit)
{
    auto store = PixelBuffer::create(3, 1);
    store->at(0, 0) = KEY_COLOR;
    store->at(1, 0) = 0xFFFF;
    store->at(2, 0) = 0x1234;
    Picture picture(u"p", std::move(store));
    picture.make_mask();
    EXPECT_EQ(picture.store().at(0, 0), KEY_COLOR);
    EXPECT_EQ(picture.store().at(1, 0), 0xF820);
    EXPECT_EQ(picture.store().at(2, 0), 0x1234 & 0xF820);
}

TEST(Picture, AxisPlansOfTheWorkedCases)
{
    struct Case {
        const char* name;
        int position, length, lo, hi;
        AxisPlan expected;
    };
    // A 30-pixel picture with A = 0, B = 10, C = 20, D = 30.
    const Case cases[] = {
        { "50 pixels", 0, 50, 0, 50, { 0, 50, 0, 10, 20, 10, 0, 30 } },
        { "15 pixels: squeezed", 0, 15, 0, 15, { 0, 15, 0, 7, 23, 7, 0, 1 } },
        { "left 12 clipped", 0, 50, 12, 50, { 12, 38, 0, 0, 20, 10, 2, 28 } },
        { "left 5 clipped", 0, 50, 5, 50, { 5, 45, 5, 5, 20, 10, 0, 30 } },
        { "all but the tail clipped", 0, 50, 43, 50, { 43, 7, 0, 0, 23, 7, 0, 0 } },
        { "right 4 clipped", 0, 50, 0, 46, { 0, 46, 0, 10, 20, 6, 0, 30 } },
        { "right 45 clipped", 0, 50, 0, 5, { 0, 5, 0, 5, 20, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AxisPlan p = plan_axis(c.position, c.length, 0, 10, 20, 30, c.lo, c.hi);
        EXPECT_EQ(p.destination_start, c.expected.destination_start);
        EXPECT_EQ(p.destination_length, c.expected.destination_length);
        EXPECT_EQ(p.head_start, c.expected.head_start);
        EXPECT_EQ(p.head_length, c.expected.head_length);
        EXPECT_EQ(p.tail_start, c.expected.tail_start);
        EXPECT_EQ(p.tail_length, c.expected.tail_length);
        EXPECT_EQ(p.middle_phase, c.expected.middle_phase);
        EXPECT_EQ(p.middle_length, c.expected.middle_length);
    }
}

namespace {

// Draws a 30 x 1 position picture with corners 0, 10, 20, 30 on x into a one-row target and
// returns the source column of every destination pixel (-1 where nothing was drawn).
std::vector<int> draw_columns(int target_width, Rect clip, Point position, int width, int shift = 0)
{
    auto picture = position_picture(30 << 0, 1);
    RenderSurface target({ target_width, 1 << shift });
    target.fill_color({ 0, 0 }, target.size(), Color { 255, 255, 255, 255 });
    target.set_clip(clip);
    int k = 1 << shift;
    picture->draw(target, position, { width, k }, { 0, 0 }, { 10 * k, 0 }, { 20 * k, k }, { 30 * k, k }, false, shift,
        CopyBlender());
    std::vector<int> columns;
    for (int x = 0; x < target_width; ++x) {
        Pixel p = target.view()->at(x, 0);
        columns.push_back(p == 0xFFFF ? -1 : p & 0xFF);
    }
    return columns;
}

}

TEST(Picture, NinePartDrawTilesTheMiddleAndKeepsTheBorders)
{
    std::vector<int> fifty = draw_columns(50, { 0, 0, 50, 1 }, { 0, 0 }, 50);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(fifty[x], x);
    for (int x = 10; x < 40; ++x)
        EXPECT_EQ(fifty[x], 10 + (x - 10) % 10) << x;
    for (int x = 40; x < 50; ++x)
        EXPECT_EQ(fifty[x], x - 20);

    std::vector<int> fifteen = draw_columns(15, { 0, 0, 15, 1 }, { 0, 0 }, 15);
    EXPECT_EQ(fifteen, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 10, 23, 24, 25, 26, 27, 28, 29 }));

    // The left 12 pixels clipped: the middle starts at phase 2, source column 12.
    std::vector<int> clipped = draw_columns(50, { 12, 0, 50, 1 }, { 0, 0 }, 50);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(clipped[x], -1);
    for (int x = 12; x < 50; ++x)
        EXPECT_EQ(clipped[x], fifty[x]) << x;

    // Drawn at a position, clipped on the right.
    std::vector<int> shifted = draw_columns(40, { 0, 0, 40, 1 }, { 5, 0 }, 50);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(shifted[x], -1);
    for (int x = 5; x < 40; ++x)
        EXPECT_EQ(shifted[x], fifty[x - 5]) << x;
}

TEST(Picture, HugeRectanglesAtTheEndsOfTheIntRangeDrawOnlyTheirVisiblePart)
{
    // A rectangle reaching past the largest int: the head and tiled middle fill the rest of
    // the row, and nothing is written past it.
    std::vector<int> huge = draw_columns(50, { 0, 0, 50, 1 }, { 10, 0 }, INT_MAX);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(huge[x], -1) << x;
    for (int x = 10; x < 20; ++x)
        EXPECT_EQ(huge[x], x - 10) << x;
    for (int x = 20; x < 50; ++x)
        EXPECT_EQ(huge[x], 10 + (x - 20) % 10) << x;

    // One that starts near the smallest int and ends at column 4: only its tail's last four
    // pixels are visible.
    std::vector<int> far = draw_columns(50, { 0, 0, 50, 1 }, { INT_MIN + 5, 0 }, INT_MAX);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(far[x], 26 + x) << x;
    for (int x = 4; x < 50; ++x)
        EXPECT_EQ(far[x], -1) << x;
}

TEST(Picture, ShiftOneDrawsEveryPixelTwoByTwo)
{
    auto picture = position_picture(6, 4);
    RenderSurface target({ 12, 8 });
    picture->draw(target, { 0, 0 }, { 12, 8 }, { 0, 0 }, { 4, 2 }, { 8, 6 }, { 12, 8 }, false, 1, CopyBlender());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(target.view()->at(x, y), (y / 2) * 256 + x / 2) << x << "," << y;
}

TEST(Picture, TilesRowsAsWellAsColumnsThroughTheBlender)
{
    // A 3 x 3 picture with a one-pixel frame: its centre tiles the inside of a 6 x 5 rectangle.
    auto picture = position_picture(3, 3);
    RenderSurface target({ 8, 7 });
    target.fill_color({ 0, 0 }, target.size(), Color { 255, 255, 255, 255 });
    picture->draw(target, { 1, 1 }, { 6, 5 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, false, 0, KeyBlender());
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 1 && x < 7 && y >= 1 && y < 6;
            int sx = x == 1 ? 0 : (x == 6 ? 2 : 1);
            int sy = y == 1 ? 0 : (y == 5 ? 2 : 1);
            ASSERT_EQ(target.view()->at(x, y), inside ? Pixel(sy * 256 + sx) : Pixel(0xFFFF)) << x << "," << y;
        }
    }
}

TEST(Picture, CornersOutsideThePictureDrawNothingForThatPiece)
{
    // The 1 x 1 default picture with corners meant for a bigger one: nothing may be read
    // outside its single pixel (the sanitizer build would catch it), and nothing is drawn.
    RenderSurface target({ 40, 40 });
    target.fill_color({ 0, 0 }, target.size(), Color { 0, 0, 0, 255 });
    default_picture()->draw(target, { 0, 0 }, { 40, 40 }, { 0, 0 }, { 10, 10 }, { 20, 20 }, { 30, 30 }, false, 0,
        CopyBlender());
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(target.view()->at(x, y), 0) << x << "," << y;

    // Only the tail lies outside: head and middle are drawn, the tail is not.
    std::vector<int> columns = draw_columns(50, { 0, 0, 50, 1 }, { 0, 0 }, 50);
    auto picture = position_picture(25, 1);
    RenderSurface row({ 50, 1 });
    row.fill_color({ 0, 0 }, row.size(), Color { 255, 255, 255, 255 });
    picture->draw(row, { 0, 0 }, { 50, 1 }, { 0, 0 }, { 10, 0 }, { 20, 1 }, { 30, 1 }, false, 0, CopyBlender());
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(row.view()->at(x, 0) & 0xFF, columns[x]) << x;
    for (int x = 40; x < 50; ++x)
        EXPECT_EQ(row.view()->at(x, 0), 0xFFFF) << x;

    // Corners out of order, an empty middle that would have to repeat, and a huge shift.
    RenderSurface other({ 10, 10 });
    other.fill_color({ 0, 0 }, other.size(), Color { 0, 0, 0, 255 });
    picture->draw(other, { 0, 0 }, { 10, 10 }, { 5, 0 }, { 2, 0 }, { 8, 1 }, { 9, 1 }, false, 0, CopyBlender());
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(other.view()->at(x, 0), 0) << x;
    other.fill_color({ 0, 0 }, other.size(), Color { 255, 255, 255, 255 });
    picture->draw(other, { 0, 0 }, { 10, 1 }, { 0, 0 }, { 2, 0 }, { 2, 1 }, { 4, 1 }, false, 0, CopyBlender());
    const Pixel expected[10] = { 0, 1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 2, 3 };
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(other.view()->at(x, 0), expected[x]) << x;
    picture->draw(other, { 0, 0 }, { 10, 10 }, { 0, 0 }, { 0, 0 }, { 1, 1 }, { 1, 1 }, false, 1000, CopyBlender());
}

TEST(Picture, DrawIsLimitedByTheTargetClipAndStore)
{
    auto picture = position_picture(4, 4);
    RenderSurface target({ 6, 6 });
    target.fill_color({ 0, 0 }, target.size(), Color { 255, 255, 255, 255 });
    target.set_clip({ -10, 2, 100, 100 });
    picture->draw(target, { 3, 0 }, { 4, 4 }, { 0, 0 }, { 0, 0 }, { 4, 4 }, { 4, 4 }, false, 0, *alpha_blender(0));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            bool inside = x >= 3 && y >= 2 && y < 4;
            ASSERT_EQ(target.view()->at(x, y), inside ? Pixel(y * 256 + x - 3) : Pixel(0xFFFF)) << x << "," << y;
        }
}
