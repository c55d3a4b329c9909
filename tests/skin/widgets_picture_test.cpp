// The leaf and near-leaf widget nodes: the picture node's blenders (mask, alpha, copy) and
// its growing measure, the mask blending rule, the colour fill, the clip container and the
// progress bar's line.

#include "render/MaskBlender.h"
#include "tests/skin/WidgetsTesting.h"

#include "render/AlphaBlender.h"
#include "skin/ImageWidget.h"
#include "skin/ProgressWidget.h"

namespace {

constexpr Pixel white = 0xFFFF;
constexpr Pixel black = 0x0000;

}

class PictureNodes : public WidgetFixture {
protected:
    // Loads the named node "Screen" of `source` and lays it out at `size`.
    Node& load(const std::string& source, Size size) { return load_screen(source, size); }

    std::vector<Pixel> draw_row(Size size, Pixel background, int y = 0)
    {
        RenderSurface surface(size);
        for (int row = 0; row < size.height; ++row) {
            for (int x = 0; x < size.width; ++x)
                surface.view()->at(x, row) = background;
        }
        Node::draw_node(m_root, surface, Point {});
        std::vector<Pixel> pixels;
        for (int x = 0; x < size.width; ++x)
            pixels.push_back(surface.view()->at(x, y));
        return pixels;
    }

    ImageWidget& image(StringView id)
    {
        auto* node = dynamic_cast<ImageWidget*>(m_root.find(id));
        EXPECT_NE(node, nullptr);
        return *node;
    }
};

TEST(MaskBlending, EachChannelMovesFromTargetToSourceByTheMask)
{
    struct Case {
        Pixel target;
        Pixel source;
        int mask;
        Pixel expected;
    };
    const Case cases[] = {
        { black, white, 0, black },
        { black, white, 31, white },
        { 0x1234, 0xF81F, 31, 0xF81F }, // full opacity takes the source, magenta included
        { black, white, 16, 0x7BEF },   // half of every channel
        { white, black, 16, 0x7BEF },   // and half back down: the shift rounds down, so 31 loses 16
        { black, white, 8, 0x39E7 },    // a quarter
        { 0xF800, 0x001F, 16, 0x780F }, // red and blue cross without touching green
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskBlender::blend(c.target, c.source, c.mask), c.expected)
            << std::hex << c.target << " " << c.source << " m=" << std::dec << c.mask;
    }
}

TEST_F(PictureNodes, MaskOfTheSameSizeBlendsByItsLowestFiveBits)
{
    const int opacity[] = { 0, 31, 16, 8, 0x7E0 | 31, 0xF800 };
    write_picture("white", 6, 1, [](int, int) { return white; });
    write_picture("mask", 6, 1, [&](int x, int) { return static_cast<Pixel>(opacity[x]); });
    load("<skin><node name=\"Screen\"><image id=\"img\" src=\"white\" mask=\"mask\" alpha=\"128\"/></node></skin>",
        { 6, 1 });
    EXPECT_NE(dynamic_cast<const MaskBlender*>(image(u"img").blender()), nullptr) << "the mask wins over alpha";
    // Only the lowest five bits count: the fifth pixel is fully opaque, the sixth (red only)
    // fully clear.
    EXPECT_EQ(draw_row({ 6, 1 }, black), (std::vector<Pixel> { black, white, 0x7BEF, 0x39E7, white, black }));
}

TEST_F(PictureNodes, MaskFollowsTheSourceThroughATiledMiddle)
{
    // Source column 1 is masked out; the middle (columns 1 and 2) repeats, and so must the hole.
    write_picture("white", 4, 1, [](int, int) { return white; });
    write_picture("mask", 4, 1, [](int x, int) { return static_cast<Pixel>(x == 1 ? 0 : 31); });
    load("<skin><node name=\"Screen\"><image id=\"img\" src=\"white 0,0 1,0 3,1 4,1\" mask=\"mask\"/></node></skin>",
        { 8, 1 });
    EXPECT_EQ(draw_row({ 8, 1 }, black),
        (std::vector<Pixel> { white, black, white, black, white, black, white, white }));
}

TEST_F(PictureNodes, MaskOfAnotherSizeIsIgnoredForAlpha)
{
    write_picture("white", 6, 1, [](int, int) { return white; });
    write_picture("small", 3, 1, [](int, int) { return Pixel { 0 }; });
    load("<skin><node name=\"Screen\">"
         "<image id=\"half\" src=\"white\" mask=\"small\" alpha=\"128\"/>"
         "<image id=\"copy\" src=\"white\" mask=\"small\"/>"
         "<image id=\"keyed\" src=\"white\" alpha=\"-5\"/>"
         "</node></skin>",
        { 6, 1 });
    auto* half = dynamic_cast<const AlphaBlender*>(image(u"half").blender());
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->level(), 2);
    EXPECT_EQ(image(u"copy").blender(), nullptr) << "no mask and no alpha: a plain copy";
    auto* keyed = dynamic_cast<const AlphaBlender*>(image(u"keyed").blender());
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->level(), 0);
}

TEST_F(PictureNodes, GrowingPictureSetsTheLeastSize)
{
    write_bmp("sheet", 64, 32);
    Node& root = load("<skin><node name=\"Screen\">"
                      "<image id=\"grows\" src=\"sheet 0,0 0,0 40,20 40,20\" grow=\"1\"/>"
                      "<image id=\"fixed\" src=\"sheet 0,0 0,0 40,20 40,20\"/>"
                      "</node></skin>",
        { 100, 100 });
    (void)root;
    EXPECT_EQ(image(u"grows").horizontal_measure(), (Measure { 40, 40 }));
    EXPECT_EQ(image(u"grows").vertical_measure(), (Measure { 20, 20 }));
    EXPECT_EQ(image(u"fixed").horizontal_measure(), (Measure { 0, 0 }));
    EXPECT_EQ(image(u"fixed").vertical_measure(), (Measure { 0, 0 }));
}

TEST_F(PictureNodes, NewPictureRelayoutsOnlyAGrowingNode)
{
    write_bmp("sheet", 64, 32);
    load("<skin><node name=\"Screen\">"
         "<image id=\"grows\" src=\"sheet 0,0 0,0 40,20 40,20\" grow=\"1\" anchor_x=\"MIN_SIDE\"/>"
         "<image id=\"fixed\" src=\"sheet 0,0 0,0 40,20 40,20\"/>"
         "</node></skin>",
        { 100, 100 });
    draw_row({ 100, 100 }, black);
    ImageWidget& grows = image(u"grows");
    ImageWidget& fixed = image(u"fixed");
    ASSERT_FALSE(m_root.dirty());

    SkinPicture same = fixed.picture();
    fixed.set_picture(same);
    EXPECT_FALSE(m_root.dirty()) << "the same picture changes nothing";

    SkinPicture smaller = same;
    smaller.c = smaller.d = Point { 24, 10 };
    fixed.set_picture(smaller);
    EXPECT_TRUE(fixed.dirty());
    EXPECT_TRUE(m_root.dirty());
    EXPECT_FALSE(m_root.layout_pending()) << "a fixed node keeps its layout";

    grows.set_picture(smaller);
    EXPECT_TRUE(m_root.layout_pending());
    set_x_width(m_root, 0, 100);
    set_y_height(m_root, 0, 100);
    EXPECT_EQ(grows.size().width, 24) << "laid out again at the new picture's width";
}

TEST_F(PictureNodes, ColourFillsItsRectangleAndClipKeepsChildrenInside)
{
    // A strip 10 wide at x 2 clips a child that is laid out 20 wide; the colour node after it
    // draws where the clip was, so the clip must be put back.
    load("<skin><node name=\"Screen\">"
         "<clip id=\"clip\" anchor_x=\"MIN_SIDE\" design_size=\"10 1\" border_min=\"2 0\">"
         "<color id=\"wide\" color=\"#FFFFFF\" anchor_x=\"MIN_SIDE_NO_SIZE\" design_size=\"20 1\"/></clip>"
         "<color id=\"after\" color=\"#FF0000\" anchor_x=\"MIN_SIDE\" design_size=\"1 1\" border_min=\"15 0\"/>"
         "</node></skin>",
        { 20, 1 });
    std::vector<Pixel> expected(20, black);
    for (int x = 2; x < 12; ++x)
        expected[x] = white;
    expected[15] = 0xF800;
    EXPECT_EQ(draw_row({ 20, 1 }, black), expected);
}

TEST_F(PictureNodes, ProgressLineTakesTheFractionOfWhatItsBordersLeave)
{
    load("<skin><node name=\"Screen\"><progress id=\"bar\">"
         "<color id=\"track\" color=\"#000080\"/>"
         "<color id=\"#line\" color=\"#00FF00\" anchor_x=\"MIN_SIDE\" border_min=\"3 2\" border_max=\"3 2\"/>"
         "</progress></node></skin>",
        { 100, 10 });
    auto* bar = dynamic_cast<ProgressWidget*>(m_root.find(u"bar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->line(), nullptr);
    Node* track = m_root.find(u"track");
    struct Case {
        double fraction;
        int width;
    };
    // (100 - 6) x fraction, truncated; the cross axis stretches (both sides) between the borders.
    for (Case c : { Case { 0.0, 0 }, Case { 0.5, 47 }, Case { 0.333, 31 }, Case { 1.0, 94 } }) {
        bar->set_fraction(c.fraction);
        set_x_width(m_root, 0, 100);
        set_y_height(m_root, 0, 10);
        EXPECT_EQ(bar->line()->position(), (Point { 3, 2 })) << c.fraction;
        EXPECT_EQ(bar->line()->size(), (Size { c.width, 6 })) << c.fraction;
        EXPECT_EQ(track->size(), (Size { 100, 10 })) << "other children are laid out as usual";
    }
}
