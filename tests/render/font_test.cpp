#include "render/Font.h"
#include "render/FontLibrary.h"
#include "render/Text.h"
#include "tests/render/RenderTesting.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

class FontTest : public testing::Test {
protected:
    void SetUp() override
    {
        pin_test_fonts();
        enable_log();
    }
    TestFolders m_folders;
};

const Color black { 0, 0, 0, 255 };
const Color white { 255, 255, 255, 255 };

}

TEST(FontDescriptor, LogicalHeightsFromTheTableAndTheFormula)
{
    struct Case {
        int n;
        int height;
    };
    for (Case c : { Case { 0, 0 }, { 1, -1 }, { 9, -12 }, { 10, -14 }, { 18, -24 }, { 19, -25 }, { 20, -26 },
             { 24, -32 }, { 72, -96 }, { -3, 4 } })
        EXPECT_EQ(FontDescriptor::logical_height(c.n), c.height) << c.n;

    FontDescriptor skin(2);
    EXPECT_EQ(skin.size, 12);
    EXPECT_EQ(skin.scale, 2);
    EXPECT_EQ(skin.face, u"Tahoma");
    EXPECT_FALSE(skin.bold || skin.italic || skin.underline);
}

TEST_F(FontTest, SizeZeroMakesNoFontAndLogsNothing)
{
    FontRep empty(FontDescriptor(u"Empty", 0, 1));
    EXPECT_FALSE(empty.has_face());
    EXPECT_EQ(empty.height(), 0);
    EXPECT_EQ(empty.descent(), 0);
    EXPECT_EQ(empty.internal_leading(), 0);
    EXPECT_EQ(default_font().height(), 0);
    EXPECT_FALSE(default_font().rep()->has_face());
    EXPECT_EQ(log_text(m_folders), "");
}

TEST_F(FontTest, CreatesTheNearestFaceAtThePixelHeightAndLogsIt)
{
    // "Tahoma" is not among the pinned faces; the nearest one, DejaVu Sans, stands in.
    FontRep font(FontDescriptor(u"Tahoma", 10, 1));
    ASSERT_TRUE(font.has_face());
    EXPECT_EQ(font.pixel_size(), 14);
    // DejaVu Sans: ascent 1901 and descent 483 of 2048 units, rounded up at 14 pixels.
    EXPECT_EQ(font.height(), 17);
    EXPECT_EQ(font.descent(), 4);
    EXPECT_EQ(font.internal_leading(), 3);

    FontRep large(FontDescriptor(u"Tahoma", 12, 2));
    EXPECT_EQ(large.pixel_size(), 32);
    EXPECT_EQ(large.height(), 38);

    // A positive logical height asks for the whole cell.
    FontRep tiny(FontDescriptor(u"Tahoma", -3, 1));
    EXPECT_EQ(tiny.height(), 4);

    std::string log = log_text(m_folders);
    EXPECT_EQ(log.rfind("Creating font: {Tahoma} elapsed=", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

TEST_F(FontTest, SizesBeyondAnyScreenFailAsFontsThatCannotBeCreated)
{
    // From a damaged skin: the product of size and scale would overflow, or ask for glyphs of
    // thousands of pixels. Neither makes a font; the failure is logged like any other, and the
    // metrics are those of the stand-in face that draws such text.
    ASSERT_GT(FontRep::fallback().height(), 0);
    struct Case {
        int size;
        int scale;
    };
    for (Case c : { Case { 1 << 30, 4 }, { 0x7FFFFFFF, 1 }, { -0x7FFFFFFF, 4 }, { 5000, 1 }, { 1537, 2 } }) {
        FontRep font(FontDescriptor(u"DejaVu Sans", c.size, c.scale));
        EXPECT_FALSE(font.has_face()) << c.size << " x " << c.scale;
        EXPECT_EQ(font.height(), FontRep::fallback().height()) << c.size << " x " << c.scale;
        EXPECT_EQ(font.descent(), FontRep::fallback().descent()) << c.size << " x " << c.scale;
    }
    // Text in a failed font is measured at the height it is drawn.
    Font failed = make_font(FontDescriptor(u"DejaVu Sans", 5000, 1));
    EXPECT_EQ(measure_text(failed, u"Ab", -1, nullptr).height, FontRep::fallback().height());
    std::string log = log_text(m_folders);
    EXPECT_EQ(log.rfind("ERROR: FontRep::FontRep() Failed to create font\nCreating font: {DejaVu Sans} elapsed=", 0), 0u) << log;
    // The largest size still made.
    FontRep largest(FontDescriptor(u"DejaVu Sans", 1536, 2));
    EXPECT_TRUE(largest.has_face());
    EXPECT_EQ(largest.pixel_size(), 4096);
}

TEST_F(FontTest, FaceNamesAreCutToThirtyOneCharacters)
{
    FontRep font(FontDescriptor(u"DejaVu Sans Extra Long Face Name Beyond Limits", 10, 1));
    EXPECT_TRUE(font.has_face());
    EXPECT_EQ(font.requested_face(), u"DejaVu Sans Extra Long Face Nam");
    EXPECT_EQ(font.descriptor().face, u"DejaVu Sans Extra Long Face Name Beyond Limits");
    // The log line names the face as the skin gave it.
    EXPECT_EQ(log_text(m_folders).rfind("Creating font: {DejaVu Sans Extra Long Face Name Beyond Limits} elapsed=", 0), 0u);
}

TEST_F(FontTest, CopiesShareOneFontAndTheLastOneDeletesIt)
{
    Font first = make_font(FontDescriptor(u"Tahoma", 10, 1));
    EXPECT_EQ(first.use_count(), 1);
    const FontRep* rep = first.rep();
    {
        Font second = first;
        EXPECT_EQ(second.rep(), rep);
        EXPECT_EQ(first.use_count(), 2);
        Font third;
        third = second;
        EXPECT_EQ(first.use_count(), 3);
        third = Font();
        EXPECT_EQ(first.use_count(), 2);
    }
    EXPECT_EQ(first.use_count(), 1);
    Font moved = std::move(first);
    EXPECT_EQ(moved.use_count(), 1);
    EXPECT_EQ(moved.rep(), rep);
    EXPECT_EQ(first.rep(), nullptr);
    moved = moved;
    EXPECT_EQ(moved.use_count(), 1);
}

TEST_F(FontTest, MeasureGivesCumulativeExtentsWithKerning)
{
    Font font = make_font(FontDescriptor(u"Tahoma", 10, 1));
    std::vector<int> extents;
    Size size = measure_text(font, u"Weather", -1, &extents);
    ASSERT_EQ(extents.size(), 7u);
    EXPECT_EQ(size.height, 17);
    EXPECT_EQ(size.width, extents.back());
    for (size_t i = 1; i < extents.size(); ++i)
        EXPECT_GT(extents[i], extents[i - 1]) << i;

    // The whole is the sum of its characters, apart from the kerning between them.
    std::vector<int> pair;
    int a = measure_text(font, u"A", -1, nullptr).width;
    int v = measure_text(font, u"V", -1, nullptr).width;
    int av = measure_text(font, u"AV", 100, &pair).width;
    EXPECT_EQ(pair[0], a);
    EXPECT_EQ(pair[1], av);
    EXPECT_LE(av, a + v);

    std::vector<int> untouched { 5 };
    EXPECT_EQ(measure_text(font, u"", -1, &untouched), (Size { 0, 17 }));
    EXPECT_EQ(untouched, std::vector<int> { 5 });
    // A handle without a face measures with the fallback face and reports its own height.
    EXPECT_GT(measure_text(default_font(), u"abc", -1, nullptr).width, 0);
    EXPECT_EQ(measure_text(default_font(), u"abc", -1, nullptr).height, 0);
}

TEST_F(FontTest, DrawnPixelsAreSolidAndTheRestIsLeftAlone)
{
    Font font = make_font(FontDescriptor(u"Tahoma", 10, 1));
    RenderSurface target({ 60, 20 });
    const Pixel background = 0xFFDF; // white without the solid bit
    paint(target, background);
    draw_text(font, target, black, u"Hi", { 0, 0 }, { 60, 20 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
    int changed = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            Pixel p = target.view()->at(x, y);
            if (p != background) {
                ++changed;
                EXPECT_TRUE(p & SOLID_BIT) << x << "," << y;
            }
        }
    EXPECT_GT(changed, 10);

    // Text in the background's own colour changes no pixel, so none becomes solid.
    RenderSurface same({ 60, 20 });
    paint(same, 0x0000);
    draw_text(font, same, black, u"Hi", { 0, 0 }, { 60, 20 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(same.view()->at(x, y), 0x0000);

    // Empty text, an empty box and a surface without a view draw nothing.
    RenderSurface empty;
    draw_text(font, empty, black, u"Hi", { 0, 0 }, { 60, 20 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
    draw_text(font, target, white, u"", { 0, 0 }, { 60, 20 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
    draw_text(font, target, white, u"Hi", { 0, 0 }, { 0, 20 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
}

TEST_F(FontTest, BoxesPartlyOutsideTheTargetAreClippedToIt)
{
    Font font = make_font(FontDescriptor(u"Tahoma", 10, 1));
    // Drawn whole, at (10, 0) of a wide surface ...
    RenderSurface whole({ 80, 16 });
    paint(whole, 0x4208);
    draw_text(font, whole, white, u"Clipped", { 10, 0 }, { 40, 16 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
    // ... and at (-5, 0): 35 columns are copied, from box column 5 on.
    RenderSurface clipped({ 80, 16 });
    paint(clipped, 0x4208);
    draw_text(font, clipped, white, u"Clipped", { -5, 0 }, { 40, 16 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 80; ++x) {
            Pixel expected = x < 35 ? whole.view()->at(x + 15, y) : Pixel(0x4208);
            ASSERT_EQ(clipped.view()->at(x, y), expected) << x << "," << y;
        }

    // Boxes at the ends of the int range are out of sight and change nothing.
    RenderSurface untouched({ 80, 16 });
    paint(untouched, 0x4208);
    draw_text(font, untouched, white, u"Clipped", { INT_MIN, INT_MIN }, { 40, 16 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
    draw_text(font, untouched, white, u"Clipped", { INT_MAX, 0 }, { 40, 16 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(untouched.view()->at(x, y), 0x4208) << x << "," << y;

    // The target's clip limits the write-back, the rest of the box keeps its pixels.
    RenderSurface limited({ 80, 16 });
    paint(limited, 0x4208);
    limited.set_clip({ 20, 0, 30, 16 });
    draw_text(font, limited, white, u"Clipped", { 10, 0 }, { 40, 16 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 80; ++x) {
            Pixel expected = x >= 20 && x < 30 ? whole.view()->at(x, y) : Pixel(0x4208);
            ASSERT_EQ(limited.view()->at(x, y), expected) << x << "," << y;
        }
}

namespace {

// A banded background, so that anti-aliased edges over colour and over dark and light are seen.
void paint_bands(RenderSurface& surface)
{
    for (int y = 0; y < surface.size().height; ++y)
        for (int x = 0; x < surface.size().width; ++x) {
            int band = (y / 24) % 3;
            surface.view()->at(x, y) = band == 0 ? 0xFFDF : (band == 1 ? 0x2945 : 0x4C1F & ~SOLID_BIT);
        }
}

}

TEST_F(FontTest, GoldenLinesInTwoSizesAlignmentsAndEllipsis)
{
    const Font small = make_font(FontDescriptor(u"Tahoma", 10, 1));
    const Font large = make_font(FontDescriptor(u"Tahoma", 18, 1));
    FontDescriptor bold_descriptor(u"Tahoma", 10, 1);
    bold_descriptor.bold = true;
    FontDescriptor styled_descriptor(u"Tahoma", 10, 1);
    styled_descriptor.italic = true;
    styled_descriptor.underline = true;
    const Font bold = make_font(bold_descriptor);
    const Font styled = make_font(styled_descriptor);

    RenderSurface surface({ 200, 216 });
    paint_bands(surface);
    const Color dark { 0x20, 0x20, 0x40, 255 };
    const Color light { 0xFF, 0xF0, 0xC0, 255 };
    const Color cyan { 0x00, 0xE0, 0xFF, 255 };
    auto line = [&](const Font& font, Color color, const char16_t* text, int y, int h, int halign, int valign,
                    Ellipsis ellipsis) {
        draw_text(font, surface, color, text, { 4, y }, { 192, h }, halign, valign, ellipsis);
    };
    line(small, dark, u"Left: Sunny, 21\u00B0C", 0, 24, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
    line(small, light, u"Centred in the middle", 24, 24, ALIGN_CENTRE, ALIGN_MIDDLE, Ellipsis::Off);
    line(small, white, u"Right at the bottom", 48, 24, ALIGN_RIGHT, ALIGN_BOTTOM, Ellipsis::Off);
    line(large, dark, u"Weather 18pt", 72, 24, ALIGN_CENTRE, ALIGN_MIDDLE, Ellipsis::Off);
    line(large, light, u"A long forecast that does not fit", 96, 24, ALIGN_LEFT, ALIGN_MIDDLE, Ellipsis::End);
    line(small, cyan, u"Clipped without an ellipsis, cut at the box", 120, 24, ALIGN_LEFT, ALIGN_MIDDLE,
        Ellipsis::Off);
    line(bold, dark, u"Bold: Thunderstorms", 144, 24, ALIGN_LEFT, ALIGN_MIDDLE, Ellipsis::Off);
    line(styled, light, u"Italic and underlined", 168, 24, ALIGN_CENTRE, ALIGN_MIDDLE, Ellipsis::Off);
    line(small, light, u"AVAWAY To kerning\u2026", 192, 24, ALIGN_RIGHT, ALIGN_MIDDLE, Ellipsis::Off);
    EXPECT_EQ(check_golden("text_lines", *surface.view()), "");
}

namespace {

// "" when both buffers hold the same pixels (apart from the bits in `ignored`), else the first
// pixel that differs.
std::string first_difference(const PixelBuffer& a, const PixelBuffer& b, Pixel ignored = 0)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.at(x, y) & ~ignored) != (b.at(x, y) & ~ignored))
                return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.at(x, y)) + " against "
                    + std::to_string(b.at(x, y));
    return "";
}

}

TEST_F(FontTest, ALongLineUnderAClipShowsWhatTheWholeLineShowsThere)
{
    // A left-aligned line is laid out only as far as what shows of its box; the glyphs just past
    // that edge may still lean into it (a slanted "f" or "j" starts left of its pen). Every
    // column left of the clip must be what the line drawn without the clip has there.
    FontDescriptor italic_descriptor(u"Tahoma", 18, 1);
    italic_descriptor.italic = true;
    const Font upright = make_font(FontDescriptor(u"Tahoma", 18, 1));
    const Font italic = make_font(italic_descriptor);
    String long_text;
    while (long_text.size() < 3000)
        long_text += u"AVAWAY To fjord jig Weather ";
    for (const Font* font : { &upright, &italic }) {
        RenderSurface whole({ 160, 30 });
        paint(whole, 0x4208);
        draw_text(*font, whole, white, long_text, { 4, 0 }, { 150, 30 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
        for (int right = 20; right < 150; ++right) {
            RenderSurface clipped({ 160, 30 });
            paint(clipped, 0x4208);
            clipped.set_clip({ 0, 0, right, 30 });
            draw_text(*font, clipped, white, long_text, { 4, 0 }, { 150, 30 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
            std::unique_ptr<PixelBuffer> expected = PixelBuffer::create(right, 30), drawn = PixelBuffer::create(right, 30);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < right; ++x) {
                    expected->at(x, y) = whole.view()->at(x, y);
                    drawn->at(x, y) = clipped.view()->at(x, y);
                }
            ASSERT_EQ(first_difference(*drawn, *expected), "") << (font == &italic ? "italic" : "upright") << ", clip to " << right;
        }
    }
}

TEST_F(FontTest, TheTailOfAMeasuredLineDrawnAfterItsCharacterLandsWhereTheLineDoes)
{
    // A long line's edit box draws only its tail, from the line's extent before the tail.
    const Font font = make_font(FontDescriptor(u"Tahoma", 18, 1));
    const StringView text = u"xAVAWAYxTo Weather, AVAWAY To Weather";
    std::vector<int> extents;
    measure_text(font, text, -1, &extents);
    // The split pairs kern, so a tail that forgot its character would stand apart.
    const int a = measure_text(font, u"A", -1, nullptr).width, v = measure_text(font, u"V", -1, nullptr).width;
    ASSERT_LT(measure_text(font, u"AV", -1, nullptr).width, a + v);

    RenderSurface line({ 640, 30 });
    paint(line, 0x4208);
    draw_text(font, line, white, text, { 4, 0 }, { 620, 30 }, ALIGN_LEFT, ALIGN_TOP, Ellipsis::Off);
    for (size_t split = 1; split < 12; ++split) {
        RenderSurface tail({ 640, 30 });
        paint(tail, 0x4208);
        const int at = extents[split - 1];
        draw_text(font, tail, white, text.substr(split), { 4 + at, 0 }, { 620 - at, 30 }, ALIGN_LEFT, ALIGN_TOP,
            Ellipsis::Off, text[split - 1]);
        // Two cell heights on, neither the head's ink nor what the tail's box cut off from
        // its first glyph reaches: from there on the two are the same pixels.
        const int from = 4 + at + 2 * font.height();
        ASSERT_LT(from, 600);
        std::unique_ptr<PixelBuffer> expected = PixelBuffer::create(640 - from, 30), drawn = PixelBuffer::create(640 - from, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = from; x < 640; ++x) {
                expected->at(x - from, y) = line.view()->at(x, y);
                drawn->at(x - from, y) = tail.view()->at(x, y);
            }
        EXPECT_EQ(first_difference(*drawn, *expected), "") << "split before " << split;
    }
}
