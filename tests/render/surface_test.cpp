/*
 * Checks how surfaces copy, stretch and fill pixels, how they clip, and how their stores are
 * counted. Most cases paint a target in one background colour, narrow its clip, run one operation
 * and then walk the whole store, so a pixel written outside the expected rectangle fails as surely
 * as a wrong one inside it. Copy tests first paint the source so that a pixel's value encodes its
 * coordinates, which lets the check compute the expected source pixel from the target position.
 * Rectangles are half-open: right and bottom lie one past the last pixel. The store count is
 * shared by all surfaces, so it is compared with a value taken at the start of its test.
 */
#include "render/AlphaBlender.h"
#include "render/ColorFiller.h"
#include "render/CopyBlender.h"
#include "render/DimFiller.h"
#include "render/KeyBlender.h"
#include "render/RenderSurface.h"
#include "tests/render/RenderTesting.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

// Fills a surface with a position pattern so that every copied pixel says where it came from.
void paint_positions(RenderSurface& surface)
{
    // The surface must already have a store, since the view is dereferenced unchecked. Values are
    // unique while both sides stay within 256: pixel (3, 2) gets 2 * 256 + 3 = 515.
    PixelBuffer& view = *surface.view();
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            view.at(x, y) = static_cast<Pixel>(y * 256 + x);
}

// Checks that exactly the rectangle `written` of `target` differs from `background`, and hands
// each written pixel to `check`.
template<typename Check>
void expect_written(const RenderSurface& target, Rect written, Pixel background, Check check)
{
    // The walk covers the whole store rather than the clip, so that writes beyond the clip are
    // seen too.
    const PixelBuffer& view = *target.view();
    for (int y = 0; y < view.height(); ++y) {
        for (int x = 0; x < view.width(); ++x) {
            // An empty rectangle contains no pixel, so passing {} demands that the whole target
            // still holds the background.
            bool inside = x >= written.left && x < written.right && y >= written.top && y < written.bottom;
            // An ASSERT inside `check` leaves only that call and the walk goes on, while the one
            // below ends the walk at the first stray pixel.
            if (inside)
                check(x, y, view.at(x, y));
            else
                ASSERT_EQ(view.at(x, y), background) << x << "," << y;
        }
    }
}

}

TEST(RenderSurface, PitchRoundsRowsUpToFourBytes)
{
    // Odd widths need padding: 5 pixels take 10 bytes and get a pitch of 12, while 480 pixels take
    // exactly 960. Width 0 is valid and still yields a buffer, unlike a negative width.
    for (int width : { 0, 1, 2, 3, 4, 5, 480 }) {
        auto buffer = PixelBuffer::create(width, 2);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->pitch(), (width * 2 + 3) / 4 * 4);
        // Holds only if both the start of the store and the pitch are multiples of four.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->row(1)) % 4, 0u);
    }
    EXPECT_FALSE(PixelBuffer::create(-1, 4));
}

TEST(RenderSurface, RecreateKeepsTheSurfacePixelCount)
{
    // Other surfaces may be alive in the process, so only differences from this value mean
    // anything.
    const int64_t before = surface_pixels();
    {
        // The surfaces live in an inner scope so that their destructors have run before the last
        // count is checked.
        RenderSurface empty;
        EXPECT_EQ(empty.size(), (Size { 0, 0 }));
        // The result tells whether the size changed, so an empty surface asked for an empty size
        // answers false.
        EXPECT_FALSE(empty.recreate({ 0, 0 }));
        EXPECT_EQ(surface_pixels(), before);

        RenderSurface surface;
        EXPECT_TRUE(surface.recreate({ 100, 50 }));
        EXPECT_EQ(surface_pixels(), before + 5000);
        EXPECT_EQ(surface.clip(), (Rect { 0, 0, 100, 50 }));
        EXPECT_FALSE(surface.recreate({ 100, 50 }));
        EXPECT_EQ(surface_pixels(), before + 5000);
        // The old store leaves the count as the new one enters: 5000 goes and 100 comes, not 5100.
        EXPECT_TRUE(surface.recreate({ 10, 10 }));
        EXPECT_EQ(surface_pixels(), before + 100);

        // The clip's left and top survive a resize; right and bottom follow the new size.
        surface.set_clip({ 2, 3, 5, 5 });
        EXPECT_TRUE(surface.recreate({ 20, 30 }));
        EXPECT_EQ(surface.clip(), (Rect { 2, 3, 20, 30 }));
        // Shrinking to nothing is a change like any other and gives back the whole count.
        EXPECT_TRUE(surface.recreate({ 0, 0 }));
        EXPECT_EQ(surface_pixels(), before);
        EXPECT_TRUE(surface.recreate({ 7, 7 }));

        // A wrapped buffer is not counted, neither while wrapped nor when the wrap goes.
        auto buffer = PixelBuffer::create(30, 30);
        {
            // The buffer is declared outside this block and so outlives the surface that wraps it.
            // Counting it would have added 900 to the 49 of `surface`.
            RenderSurface wrapped = RenderSurface::wrap(*buffer);
            EXPECT_EQ(wrapped.size(), (Size { 30, 30 }));
            EXPECT_EQ(wrapped.clip(), (Rect { 0, 0, 30, 30 }));
            EXPECT_EQ(surface_pixels(), before + 49);
            // Recreating a wrapping surface gives it a store of its own, counted from then on.
            EXPECT_TRUE(wrapped.recreate({ 2, 2 }));
            // 49 for `surface` plus the 2 * 2 pixels the wrapping surface now owns; those four
            // leave again at the end of the block.
            EXPECT_EQ(surface_pixels(), before + 53);
        }
        EXPECT_EQ(surface_pixels(), before + 49);

        RenderSurface constructed({ 4, 5 });
        EXPECT_EQ(surface_pixels(), before + 69);
        // Size and clip travel with the store. The count must stay right too: each surface later
        // takes off the size it holds after the swap, which brings the total back to the start.
        constructed.swap(surface);
        EXPECT_EQ(constructed.size(), (Size { 7, 7 }));
        EXPECT_EQ(surface.size(), (Size { 4, 5 }));
        EXPECT_EQ(surface.clip(), (Rect { 0, 0, 4, 5 }));
    }
    EXPECT_EQ(surface_pixels(), before);
}

TEST(RenderSurface, BlitClipsAgainstTargetClipAndSize)
{
    // The largest value in the source pattern is 19 * 256 + 19 = 0x1313, so a copied pixel cannot
    // be taken for background.
    const Pixel background = 0xF00F;
    RenderSurface source({ 20, 20 });
    paint_positions(source);

    struct Case {
        const char* name;
        Rect clip;
        Point position;
        Rect written;
    };
    // Above left of the target, the source spans x -10 to 10 and y -5 to 15, so the first pixel
    // written at (0, 0) is source pixel (10, 5). In the last case, adding the source height to
    // INT_MAX does not fit an int, and the blit must still write nothing.
    const Case cases[] = {
        { "whole", { 0, 0, 100, 100 }, { 30, 40 }, { 30, 40, 50, 60 } },
        { "above left of the target", { 0, 0, 100, 100 }, { -10, -5 }, { 0, 0, 10, 15 } },
        { "past the bottom right", { 0, 0, 100, 100 }, { 90, 95 }, { 90, 95, 100, 100 } },
        { "inside a clip", { 35, 45, 42, 48 }, { 30, 40 }, { 35, 45, 42, 48 } },
        { "right of the clip", { 0, 0, 50, 100 }, { 50, 10 }, { 0, 0, 0, 0 } },
        { "below the clip", { 0, 0, 100, 20 }, { 10, 20 }, { 0, 0, 0, 0 } },
        { "clip wider than the target", { -50, -50, 500, 500 }, { 95, -3 }, { 95, 0, 100, 17 } },
        { "at the ends of the int range", { 0, 0, 100, 100 }, { INT_MIN, INT_MAX }, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSurface target({ 100, 100 });
        paint(target, background);
        target.set_clip(c.clip);
        source.blit(target, c.position, CopyBlender());
        // The expected source pixel is counted from the unclipped position, so a blit that clips
        // the target without moving its source start fails. The subtraction runs for written
        // pixels only, so the extreme positions do not reach it.
        expect_written(target, c.written, background, [&](int x, int y, Pixel p) {
            ASSERT_EQ(p, Pixel((y - c.position.y) * 256 + (x - c.position.x))) << x << "," << y;
        });
    }

    // Nothing happens without a view on either side.
    RenderSurface empty;
    RenderSurface target({ 4, 4 });
    paint(target, background);
    empty.blit(target, { 0, 0 }, CopyBlender());
    source.blit(empty, { 0, 0 }, CopyBlender());
    expect_written(target, {}, background, [](int, int, Pixel) {});
}

// Whole rows without padding go to the key blender as one run; rows at an offset, rows of a
// padded store and clipped rows go one by one. Each way, the key pixels keep the background.
TEST(RenderSurface, KeyBlitKeepsTheBackgroundUnderKeyPixelsInOneRunOrRowByRow)
{
    // This is also the pattern value of source pixel (15, 15), but that pixel is on the key
    // diagonal and leaves the background anyway.
    const Pixel background = 0x0F0F;
    struct Case {
        const char* name;
        int width;
        Point position;
        Rect written;
    };
    // A width of 20 fills its 40-byte pitch exactly; 21 pixels take 42 bytes of a 44-byte pitch,
    // so the rows are not contiguous. Starting at y = -4 skips four source rows and still leaves
    // whole rows to copy.
    const Case cases[] = {
        { "whole rows", 20, { 0, 0 }, { 0, 0, 20, 20 } },
        { "whole rows, lower", 20, { 0, 5 }, { 0, 5, 20, 20 } },
        { "whole rows, from the fourth", 20, { 0, -4 }, { 0, 0, 20, 16 } },
        { "along", 20, { 3, 2 }, { 3, 2, 20, 20 } },
        { "padded rows", 21, { 0, 1 }, { 0, 1, 21, 20 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSurface source({ c.width, 20 });
        paint_positions(source);
        // The key pixels shift by one column per row: 0, 3, 6 in the first, 1, 4, 7 in the second.
        // A row read from the wrong place therefore shows up in the key positions as well as in
        // the values.
        for (int y = 0; y < 20; ++y)
            for (int x = (y % 3); x < c.width; x += 3)
                source.view()->at(x, y) = KEY_COLOR;
        RenderSurface target({ c.width, 20 });
        paint(target, background);
        source.blit(target, c.position, KeyBlender());
        expect_written(target, c.written, background, [&](int x, int y, Pixel p) {
            const int sx = x - c.position.x, sy = y - c.position.y;
            ASSERT_EQ(p, (sx % 3) == (sy % 3) ? background : Pixel(sy * 256 + sx)) << x << "," << y;
        });
    }
}

TEST(RenderSurface, BlitGoesThroughTheBlender)
{
    RenderSurface source({ 2, 1 });
    source.view()->at(0, 0) = KEY_COLOR;
    source.view()->at(1, 0) = 0x0000;
    RenderSurface target({ 2, 1 });
    paint(target, 0xFFFF);
    // The key pixel leaves white as it was, while black over white at 128 brings the channels from
    // 31, 63, 31 to 15, 31, 15, which is 0x7BEF.
    source.blit(target, { 0, 0 }, *alpha_blender(128));
    EXPECT_EQ(target.view()->at(0, 0), 0xFFFF);
    EXPECT_EQ(target.view()->at(1, 0), 0x7BEF);
}

TEST(RenderSurface, StretchBlitStepsThroughTheSourceInFixedPoint)
{
    RenderSurface source({ 10, 4 });
    paint_positions(source);
    const Pixel background = 0x0F0F;

    struct Case {
        const char* name;
        Rect clip;
        Point position;
        Size size;
        Rect written;
    };
    // The last case ends at INT_MIN + INT_MAX = -1, just left of the clip. In the case clipped
    // left and top, the first column written is the fifth of the stretch, so it must show source
    // column 4 * 512 >> 10 = 2, not 0.
    const Case cases[] = {
        { "doubled", { 0, 0, 64, 64 }, { 5, 6 }, { 20, 8 }, { 5, 6, 25, 14 } },
        { "clipped left and top", { 9, 8, 64, 64 }, { 5, 6 }, { 20, 8 }, { 9, 8, 25, 14 } },
        { "clipped right and bottom", { 0, 0, 12, 10 }, { 5, 6 }, { 20, 8 }, { 5, 6, 12, 10 } },
        { "halved", { 0, 0, 64, 64 }, { 0, 0 }, { 5, 2 }, { 0, 0, 5, 2 } },
        { "by one and a half, rows repeating", { 0, 0, 64, 64 }, { 3, 2 }, { 15, 6 }, { 3, 2, 18, 8 } },
        { "by three, clipped inside", { 4, 5, 25, 11 }, { 1, 1 }, { 30, 12 }, { 4, 5, 25, 11 } },
        { "off the clip", { 0, 0, 64, 64 }, { 64, 0 }, { 5, 2 }, {} },
        { "empty size", { 0, 0, 64, 64 }, { 0, 0 }, { 0, 2 }, {} },
        { "ending left of the clip", { 0, 0, 64, 64 }, { INT_MIN, 0 }, { INT_MAX, 2 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSurface target({ 64, 64 });
        paint(target, background);
        target.set_clip(c.clip);
        source.stretch_blit(target, c.position, c.size, CopyBlender());
        // An empty side gets step 0 to avoid dividing by zero; nothing is written then, so the
        // step goes unused. The division truncates, and this matters: 10 to 15 pixels gives 682,
        // so column 3 reads 3 * 682 >> 10 = 1, where exact arithmetic would give 2.
        const int step_x = c.size.width ? 10 * 1024 / c.size.width : 0, step_y = c.size.height ? 4 * 1024 / c.size.height : 0;
        expect_written(target, c.written, background, [&](int x, int y, Pixel p) {
            int sx = ((x - c.position.x) * step_x) >> 10;
            int sy = ((y - c.position.y) * step_y) >> 10;
            ASSERT_EQ(p, Pixel(sy * 256 + sx)) << x << "," << y;
        });
    }
    // Ten pixels to twenty: step 512, each source pixel used twice.
    RenderSurface row({ 20, 1 });
    // With a single target row only source row 0 is read, and there the pattern value is the
    // column itself.
    source.stretch_blit(row, { 0, 0 }, { 20, 1 }, CopyBlender());
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(row.view()->at(x, 0), x / 2);
}

TEST(RenderSurface, FillClipsAndFillColorWritesTheKeyForMagenta)
{
    const Pixel background = 0x1111;
    struct Case {
        const char* name;
        Rect clip;
        Point position;
        Size size;
        Rect written;
    };
    // INT_MIN + 10 + INT_MAX is 9, so that case fills columns 0 to 8. In the last one, position
    // plus size exceeds the int range and must end at the store's edge instead of wrapping round.
    const Case cases[] = {
        { "inside", { 0, 0, 40, 30 }, { 3, 4 }, { 5, 6 }, { 3, 4, 8, 10 } },
        { "over the top left", { 0, 0, 40, 30 }, { -3, -4 }, { 5, 6 }, { 0, 0, 2, 2 } },
        { "clipped", { 10, 10, 20, 20 }, { 0, 0 }, { 40, 30 }, { 10, 10, 20, 20 } },
        { "clip larger than the store", { -5, -5, 100, 100 }, { 35, 25 }, { 10, 10 }, { 35, 25, 40, 30 } },
        { "outside", { 0, 0, 40, 30 }, { 40, 0 }, { 5, 5 }, {} },
        { "negative size", { 0, 0, 40, 30 }, { 5, 5 }, { -5, 5 }, {} },
        { "from the smallest int", { 0, 0, 40, 30 }, { INT_MIN, 0 }, { INT_MAX, 2 }, {} },
        { "from near the smallest int", { 0, 0, 40, 30 }, { INT_MIN + 10, 0 }, { INT_MAX, 2 }, { 0, 0, 9, 2 } },
        { "past the largest int", { 0, 0, 40, 30 }, { 30, 28 }, { INT_MAX, INT_MAX }, { 30, 28, 40, 30 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSurface target({ 40, 30 });
        paint(target, background);
        target.set_clip(c.clip);
        target.fill_color(c.position, c.size, Color { 255, 0, 255, 0 });
        expect_written(target, c.written, background, [](int x, int y, Pixel p) {
            ASSERT_EQ(p, KEY_COLOR) << x << "," << y;
        });
    }

    RenderSurface target({ 3, 1 });
    paint(target, 0xFFFF);
    // Only two of the three white pixels are filled, so the last one shows that the fill stops at
    // its size. Dimming reads the old pixel: white at 128 becomes 0x7BEF.
    target.fill({ 0, 0 }, { 2, 1 }, *dim_filler(128));
    EXPECT_EQ(target.view()->at(0, 0), 0x7BEF);
    EXPECT_EQ(target.view()->at(2, 0), 0xFFFF);
    // Low bits are cut off, not rounded: the channels become 2, 13 and 10, which pack to 0x11AA.
    EXPECT_EQ(to_565(Color { 0x12, 0x34, 0x56, 0 }), (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | (0x56 >> 3));
}
