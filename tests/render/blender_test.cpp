#include "render/AlphaBlender.h"
#include "render/CopyBlender.h"
#include "render/KeyBlender.h"
#include "render/TextBlender.h"
#include "tests/render/RenderTesting.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The combine functions written out channel by channel, as a person reads the blend rules:
// a see-through pixel gets a quarter, a half or three quarters of the background added, each
// share taken per channel with its low bits dropped.
struct Channels {
    unsigned r, g, b;
};

Channels split(Pixel p) { return { unsigned(p) >> 11, (unsigned(p) >> 5) & 63u, unsigned(p) & 31u }; }

Pixel join(unsigned r, unsigned g, unsigned b) { return static_cast<Pixel>(((r << 11) + (g << 5) + b) & 0xFFFF); }

Pixel reference_alpha(int level, Pixel d, Pixel s)
{
    if (s == KEY_COLOR)
        return d;
    if (s & SOLID_BIT)
        return s;
    Channels bg = split(d);
    Channels fg = split(s);
    // The sum is taken as one 16-bit number, so a channel that overflows carries into the next
    // one up; picture files are prepared so that it does not happen.
    auto add = [&](unsigned r, unsigned g, unsigned b) { return join(fg.r + r, fg.g + g, fg.b + b); };
    switch (level) {
    case 0:
        return s;
    case 1:
        return add(bg.r / 4, bg.g / 4, bg.b / 4);
    case 2:
        return add(bg.r / 2, bg.g / 2, bg.b / 2);
    case 3: {
        unsigned hr = bg.r / 2, hg = bg.g / 2, hb = bg.b / 2;
        return add(hr + hr / 2, hg + hg / 2, hb + hb / 2);
    }
    default:
        return d;
    }
}

using Reference = std::function<Pixel(Pixel, Pixel)>;

// Runs all four span forms of `blender` over a seeded random scene and checks every pixel
// against `reference`, including the pixels around the span that must stay untouched.
void check_spans(const Blender& blender, const Reference& reference, uint32_t seed)
{
    std::mt19937 random(seed);
    for (int round = 0; round < 50; ++round) {
        const int count = 1 + static_cast<int>(random() % 70);
        const std::vector<Pixel> source = random_pixels(random, 64);
        std::vector<Pixel> dest = random_pixels(random, count + 2);
        // Some destination pixels equal their source pixel, for TextBlender's rule.
        for (int i = 0; i < count && i < 64; i += 5)
            dest[i + 1] = source[i % 64];

        // span
        {
            std::vector<Pixel> got = dest;
            int n = std::min(count, 64);
            blender.span(got.data() + 1, got.data() + 1 + n, source.data(), 3, 4);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(got[i + 1], reference(dest[i + 1], source[i])) << "span " << i;
            EXPECT_EQ(got[0], dest[0]);
            EXPECT_EQ(got[n + 1], dest[n + 1]);
        }
        // span_scaled: any step that stays inside the source
        {
            std::vector<Pixel> got = dest;
            // Doubling has a path of its own in CopyBlender.
            int step = round % 3 == 0 ? 512 : static_cast<int>(random() % 1024) + 1;
            int fx = static_cast<int>(random() % 1024);
            int n = std::min(count, (64 * 1024 - fx - 1) / step);
            blender.span_scaled(got.data() + 1, got.data() + 1 + n, source.data(), fx, step, 0);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(got[i + 1], reference(dest[i + 1], source[(fx + i * step) >> 10])) << "scaled " << i;
            EXPECT_EQ(got[n + 1], dest[n + 1]);
        }
        // span_shifted
        for (int shift = 0; shift < 3; ++shift) {
            std::vector<Pixel> got = dest;
            int start = static_cast<int>(random() % 16);
            int n = std::min(count, (64 << shift) - start);
            blender.span_shifted(got.data() + 1, source.data(), start, n, shift, 0);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(got[i + 1], reference(dest[i + 1], source[(start + i) >> shift])) << "shifted " << i;
            EXPECT_EQ(got[n + 1], dest[n + 1]);
        }
        // span_wrapped
        // span_wrapped, mostly with the index inside [from, to), sometimes before or past it
        // and sometimes with from at or past to (it then wraps once and runs on).
        const std::vector<Pixel> long_source = random_pixels(random, 128);
        for (int shift = 0; shift < 2; ++shift) {
            std::vector<Pixel> got = dest;
            int from = static_cast<int>(random() % 20);
            int to = from + 1 + static_cast<int>(random() % 20);
            int start = from + static_cast<int>(random() % (to - from));
            if (random() % 4 == 0)
                start = static_cast<int>(random() % 45);
            if (random() % 8 == 0)
                std::swap(from, to);
            blender.span_wrapped(got.data() + 1, long_source.data(), start, count, shift, from, to, 0);
            int a = start;
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(got[i + 1], reference(dest[i + 1], long_source[a >> shift])) << "wrapped " << i;
                a = a + 1 == to ? from : a + 1;
            }
            EXPECT_EQ(got[count + 1], dest[count + 1]);
        }
    }
}

Pixel blend_one(const Blender& blender, Pixel d, Pixel s)
{
    blender.span(&d, &d + 1, &s, 0, 0);
    return d;
}

}

TEST(Blender, CopyKeyAndTextBlendersMatchTheirRules)
{
    check_spans(CopyBlender(), [](Pixel, Pixel s) { return s; }, 1);
    check_spans(KeyBlender(), [](Pixel d, Pixel s) { return s == KEY_COLOR ? d : s; }, 2);
    check_spans(TextBlender(), [](Pixel d, Pixel s) { return s == d ? s : Pixel(s | SOLID_BIT); }, 3);
}

TEST(Blender, EveryAlphaLevelMatchesTheChannelReference)
{
    for (int level = 0; level <= 4; ++level) {
        SCOPED_TRACE(level);
        auto blender = alpha_blender(level * 64);
        check_spans(*blender, [level](Pixel d, Pixel s) { return reference_alpha(level, d, s); }, 10 + level);
        // A clone forwards to the same level.
        check_spans(*blender->clone(), [level](Pixel d, Pixel s) { return reference_alpha(level, d, s); }, 20 + level);
    }
}

TEST(Blender, AlphaLevelsExhaustivelyForOneBackground)
{
    // Every source pixel over a few backgrounds, against the reference.
    for (Pixel d : { Pixel(0xFFFF), Pixel(0x0000), Pixel(0x8410), Pixel(0x1234) }) {
        for (int level = 0; level <= 4; ++level) {
            const Blender& blender = alpha_level_blender(level);
            for (uint32_t s = 0; s <= 0xFFFF; ++s)
                ASSERT_EQ(blend_one(blender, d, Pixel(s)), reference_alpha(level, d, Pixel(s)))
                    << "level " << level << " d " << d << " s " << s;
            // The same pixels as one long row, which goes several pixels per step.
            std::vector<Pixel> source(0x10000), row(0x10000, d);
            for (uint32_t s = 0; s <= 0xFFFF; ++s)
                source[s] = Pixel(s);
            blender.span(row.data(), row.data() + row.size(), source.data(), 0, 0);
            for (uint32_t s = 0; s <= 0xFFFF; ++s)
                ASSERT_EQ(row[s], reference_alpha(level, d, Pixel(s))) << "row: level " << level << " d " << d << " s " << s;
        }
    }
}

TEST(Blender, AlphaValuesChooseTheirLevel)
{
    struct Case {
        int alpha;
        int level;
    };
    for (Case c : { Case { -1, 0 }, { -1000, 0 }, { 0, 0 }, { 63, 0 }, { 64, 1 }, { 127, 1 }, { 128, 2 }, { 191, 2 },
             { 192, 3 }, { 255, 3 }, { 256, 4 }, { 100000, 4 } }) {
        auto blender = alpha_blender(c.alpha);
        auto* forwarder = dynamic_cast<AlphaBlender*>(blender.get());
        ASSERT_NE(forwarder, nullptr);
        EXPECT_EQ(forwarder->level(), c.level) << c.alpha;
        EXPECT_EQ(alpha_level(c.alpha), c.level) << c.alpha;
    }
}

TEST(Blender, SeeThroughBlackOverWhiteAtEachLevel)
{
    const Pixel expected[5] = { 0x0000, 0x39E7, 0x7BEF, 0xB5D6, 0xFFFF };
    for (int level = 0; level <= 4; ++level) {
        auto blender = alpha_blender(level * 64);
        EXPECT_EQ(blend_one(*blender, 0xFFFF, 0x0000), expected[level]) << level;
        // Solid pixels replace the destination, the key colour never changes it.
        EXPECT_EQ(blend_one(*blender, 0xFFFF, 0x0020), 0x0020) << level;
        EXPECT_EQ(blend_one(*blender, 0x1234, 0xABEF), 0xABEF) << level;
        EXPECT_EQ(blend_one(*blender, 0x1234, KEY_COLOR), 0x1234) << level;
    }
}

TEST(Blender, TextBlenderMarksChangedPixelsSolid)
{
    TextBlender text;
    EXPECT_EQ(blend_one(text, 0x1234, 0x1234), 0x1234);
    EXPECT_EQ(blend_one(text, 0x1234, 0x1214), 0x1234);
    EXPECT_EQ(blend_one(text, 0xFFFF, 0x0000), 0x0020);
    EXPECT_EQ(blend_one(text, 0x0000, 0xFFDF), 0xFFFF);
}

TEST(Blender, HugeShiftsCountAsThirtyOne)
{
    const Pixel source[2] = { 0x1111, 0x2222 };
    Pixel dest[3] = { 0, 0, 0 };
    CopyBlender().span_shifted(dest, source, 5, 3, 40, 0);
    EXPECT_EQ(dest[0], 0x1111);
    EXPECT_EQ(dest[2], 0x1111);
    CopyBlender().span_wrapped(dest, source, 1, 3, 99, 0, 2, 0);
    EXPECT_EQ(dest[1], 0x1111);
}

// The vector paths take eight pixels at a time and the last few through a small copy; they
// must give the pixels of the pixel-by-pixel rule at every length, source index, destination
// alignment and shift, and leave the pixels around the span alone.
TEST(Blender, VectorPathsGiveThePixelsOfTheRuleAtEveryLengthAndAlignment)
{
    struct Named {
        const char* name;
        const Blender& blender;
        Reference op;
    };
    const CopyBlender copy;
    const KeyBlender key;
    const TextBlender text;
    std::vector<Named> blenders { { "copy", copy, [](Pixel, Pixel s) { return s; } },
        { "key", key, [](Pixel d, Pixel s) { return s == KEY_COLOR ? d : s; } },
        { "text", text, [](Pixel d, Pixel s) { return s == d ? s : Pixel(s | SOLID_BIT); } } };
    const char* level_names[5] = { "alpha0", "alpha1", "alpha2", "alpha3", "alpha4" };
    for (int level = 0; level <= 4; ++level)
        blenders.push_back({ level_names[level], alpha_level_blender(level),
            [level](Pixel d, Pixel s) { return reference_alpha(level, d, s); } });

    std::mt19937 random(77);
    const std::vector<Pixel> source = random_pixels(random, 64);
    // 16-byte aligned rows, so that an offset of k pixels is an alignment of 2k bytes.
    alignas(16) Pixel dest[64];
    alignas(16) Pixel original[64];
    for (Pixel& p : original)
        p = static_cast<Pixel>(random());
    for (int i = 0; i < 64; i += 3)
        original[i] = source[i % 20];

    for (const Named& b : blenders) {
        SCOPED_TRACE(b.name);
        for (int shift = 0; shift <= 2; ++shift)
            for (int offset = 0; offset < 8; ++offset)
                for (int start = 0; start < 18; ++start)
                    for (int count = 1; count <= 40; ++count) {
                        std::copy(original, original + 64, dest);
                        b.blender.span_shifted(dest + offset, source.data(), start, count, shift, 0);
                        for (int i = 0; i < 64; ++i) {
                            const int k = i - offset;
                            const Pixel want = k >= 0 && k < count
                                ? b.op(original[i], source[static_cast<size_t>((start + k) >> shift)])
                                : original[i];
                            ASSERT_EQ(dest[i], want) << "shift " << shift << " offset " << offset << " start " << start
                                                     << " count " << count << " pixel " << i;
                        }
                    }
        // A stretch by two from every half-pixel position.
        for (int fx = 0; fx < 4096; fx += 97)
            for (int count = 1; count <= 40; ++count) {
                std::copy(original, original + 64, dest);
                b.blender.span_scaled(dest + 3, dest + 3 + count, source.data(), fx, 512, 0);
                for (int i = 0; i < 64; ++i) {
                    const int k = i - 3;
                    const Pixel want = k >= 0 && k < count ? b.op(original[i], source[(fx + 512 * k) >> 10]) : original[i];
                    ASSERT_EQ(dest[i], want) << "fx " << fx << " count " << count << " pixel " << i;
                }
            }
        // A row blitted onto itself a few pixels along goes pixel by pixel, reading what it wrote.
        for (int along = -3; along <= 3; ++along)
            for (int count = 1; count <= 40; ++count) {
                std::copy(original, original + 64, dest);
                Pixel want[64];
                std::copy(original, original + 64, want);
                if (&b.blender == &copy) {
                    // A copy moves the row as a whole.
                    std::memmove(want + 8 + along, original + 8, count * sizeof(Pixel));
                } else {
                    for (int k = 0; k < count; ++k)
                        want[8 + along + k] = b.op(want[8 + along + k], want[8 + k]);
                }
                b.blender.span(dest + 8 + along, dest + 8 + along + count, dest + 8, 0, 0);
                for (int i = 0; i < 64; ++i)
                    ASSERT_EQ(dest[i], want[i]) << "along " << along << " count " << count << " pixel " << i;
            }
    }
}

// Glyph coverage goes eight pixels per step: every coverage value over every channel value
// must come out as the per-channel rounded mix, and with marking every changed pixel solid,
// at every run length and offset.
TEST(Blender, CoverageRunsGiveTheRoundedMixOfEveryChannel)
{
    auto mix = [](unsigned d, unsigned s, unsigned c) { return (d * (255 - c) + s * c + 127) / 255; };
    auto reference = [&](Pixel d, Pixel s, unsigned c) {
        return Pixel(mix(d >> 11, s >> 11, c) << 11 | mix((d >> 5) & 63, (s >> 5) & 63, c) << 5 | mix(d & 31, s & 31, c));
    };
    // Each colour and background gives every channel value along a row of 64.
    std::vector<Pixel> backgrounds(64);
    for (unsigned v = 0; v < 64; ++v)
        backgrounds[v] = Pixel((v & 31) << 11 | v << 5 | (31 - (v & 31)));
    for (Pixel color : { Pixel(0x0000), Pixel(0xFFFF), Pixel(0xF800), Pixel(0x07E0), Pixel(0x001F), Pixel(0x8A52) })
        for (unsigned c = 0; c <= 255; ++c) {
            std::vector<uint8_t> coverage(64, uint8_t(c));
            for (bool mark : { false, true }) {
                std::vector<Pixel> row = backgrounds;
                blend_coverage_run(row.data(), coverage.data(), 64, color, mark);
                for (unsigned i = 0; i < 64; ++i) {
                    Pixel want = reference(backgrounds[i], color, c);
                    if (mark)
                        want = want == backgrounds[i] ? want : Pixel(want | SOLID_BIT);
                    ASSERT_EQ(row[i], want) << "colour " << color << " coverage " << c << " pixel " << i;
                    EXPECT_EQ(blend_coverage(backgrounds[i], color, c), reference(backgrounds[i], color, c));
                }
            }
        }
    std::mt19937 random(5);
    std::vector<uint8_t> coverage(48);
    for (uint8_t& c : coverage)
        c = random() % 3 == 0 ? 0 : static_cast<uint8_t>(random());
    const std::vector<Pixel> original = random_pixels(random, 48);
    for (int offset = 0; offset < 8; ++offset)
        for (int count = 1; count <= 33; ++count) {
            std::vector<Pixel> row = original;
            blend_coverage_run(row.data() + offset, coverage.data() + offset, count, 0x4A69, true);
            for (int i = 0; i < 48; ++i) {
                Pixel want = original[i];
                if (i >= offset && i < offset + count)
                    want = TextBlender::op(original[i], reference(original[i], 0x4A69, coverage[i]));
                ASSERT_EQ(row[i], want) << "offset " << offset << " count " << count << " pixel " << i;
            }
        }
}
