#include "render/ColorFiller.h"
#include "render/DimFiller.h"
#include "tests/render/RenderTesting.h"

#include <gtest/gtest.h>

namespace {

// Each channel scaled by the row's recipe of shares, written channel by channel: s4 is a
// sixteenth (c >> 4), s3 an eighth, s2 a quarter, s1 a half. The rounding term is the
// sixteenth mask 0x0861 added as a number, which is 1 for red and blue but 3 for green (the
// mask keeps two green bits).
Pixel reference_dim(int index, Pixel p)
{
    auto channel = [index](unsigned c, unsigned one) -> unsigned {
        unsigned s1 = c >> 1, s2 = c >> 2, s3 = c >> 3, s4 = c >> 4;
        switch (index) {
        case 0: return 0;
        case 1: return s4;
        case 2: return s3;
        case 3: return s2 - s4;
        case 4: return s2;
        case 5: return s2 + s4 + one;
        case 6: return s1 - s3;
        case 7: return s1 - s4;
        case 8: return s1;
        case 9: return s1 + s4 + one;
        case 10: return s1 + s3 + one;
        case 11: return s1 + s3 + s4 + one;
        case 12: return c - s2;
        case 13: return c - s2 + s4;
        case 14: return c - s3;
        case 15: return c - s4;
        default: return c;
        }
    };
    unsigned r = channel(p >> 11, 1), g = channel((p >> 5) & 63, 3), b = channel(p & 31, 1);
    return static_cast<Pixel>((r << 11) | (g << 5) | b);
}

}

TEST(DimFiller, EveryIndexMatchesTheChannelReferenceForEveryPixel)
{
    // All 65536 pixels in one buffer, dimmed from an odd start so that both lone ends and the
    // paired middle are used.
    std::vector<Pixel> all(65536 + 4);
    for (int index = 0; index <= 16; ++index) {
        for (int p = 0; p < 65536; ++p)
            all[p + 1] = static_cast<Pixel>(p);
        all[0] = 0xAAAA;
        all[65537] = 0x5555;
        DimFiller(index).span(all.data() + 1, all.data() + 65537);
        for (int p = 0; p < 65536; ++p)
            ASSERT_EQ(all[p + 1], reference_dim(index, Pixel(p))) << "index " << index << " pixel " << p;
        EXPECT_EQ(all[0], 0xAAAA);
        EXPECT_EQ(all[65537], 0x5555);
    }
}

TEST(DimFiller, LevelsMapToIndices)
{
    struct Case {
        int level;
        int index;
    };
    for (Case c : { Case { -100, 0 }, { 0, 0 }, { 7, 0 }, { 8, 1 }, { 128, 8 }, { 135, 8 }, { 136, 9 }, { 248, 16 },
             { 256, 16 }, { 9999, 16 } }) {
        EXPECT_EQ(DimFiller::index_for_level(c.level), c.index) << c.level;
        auto filler = dim_filler(c.level);
        EXPECT_EQ(dynamic_cast<DimFiller&>(*filler).index(), c.index);
    }
}

TEST(DimFiller, HalfBrightnessFullAndBlack)
{
    for (int offset = 0; offset < 2; ++offset) {
        for (int length = 0; length < 6; ++length) {
            alignas(4) Pixel row[8] = { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF };
            dim_filler(128)->span(row + offset, row + offset + length);
            for (int i = 0; i < 8; ++i) {
                bool inside = i >= offset && i < offset + length;
                EXPECT_EQ(row[i], inside ? 0x7BEF : 0xFFFF) << offset << " " << length << " " << i;
            }
        }
    }
    Pixel p[2] = { 0x1234, 0xF81F };
    dim_filler(256)->span(p, p + 2);
    EXPECT_EQ(p[0], 0x1234);
    EXPECT_EQ(p[1], 0xF81F);
    dim_filler(7)->span(p, p + 2);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
}

TEST(ColorFiller, FillsExactlyTheSpanAtEveryAlignment)
{
    // Offsets across a 32-byte boundary and lengths up to several wide stores, so that every
    // part of the span (lone ends, single words, 16- and 32-byte and cache-line stores) is
    // crossed.
    for (int offset = 0; offset < 16; ++offset) {
        for (int length = 0; length < 200; ++length) {
            alignas(32) Pixel row[216];
            std::fill(std::begin(row), std::end(row), Pixel(0x0101));
            ColorFiller(0xBEEF).span(row + offset, row + offset + length);
            for (int i = 0; i < 216; ++i) {
                bool inside = i >= offset && i < offset + length;
                ASSERT_EQ(row[i], inside ? 0xBEEF : 0x0101) << offset << " " << length << " " << i;
            }
        }
    }
}
