// The rendering operations of one 480 x 640 frame: ours, the nearest pixman operation on
// r5g6b5 images in the same run, and memcpy of the same bytes where the operation is a copy.
// Runs are named BM_<operation>/ours and BM_<operation>/<peer>_<its operation>; items per
// second are pixels per second.
//
// Peers: the copy blit against pixman SRC (whole and clipped, and memcpy of the same rows);
// the key blit against OVER of an a8r8g8b8 picture whose key pixels have alpha 0 (the same
// result), of the whole frame and of small pictures (24 and 64 pixels square) all over it; alpha levels against OVER with a constant a8 mask of the level's opacity; stretches
// by 2 and 1.5 against SRC through a nearest-neighbour scale, and against memcpy of the frame
// they write; pictures at 192 dpi (every pixel drawn twice each way) against the same scale
// with SRC for the copy and OVER of the a8r8g8b8 picture for the key and the alpha level;
// fill_color against pixman_fill; dim_filler(128) against OVER of half-opaque black; the
// nine-part picture against SRC from a repeating image and against nine OVER composites of
// its pieces; text against OVER of the text colour through an a8 mask holding the same glyph
// coverage.

#include "render/AlphaBlender.h"
#include "render/CopyBlender.h"
#include "render/DimFiller.h"
#include "render/FontLibrary.h"
#include "render/FontRep.h"
#include "render/KeyBlender.h"
#include "render/Picture.h"
#include "render/RenderSurface.h"
#include "render/Text.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

namespace {

constexpr int W = 480;
constexpr int H = 640;
// The widening to int64_t comes before the multiplication, so pixel counts are 64-bit from here
// on. One frame is 480 * 640 = 307200 pixels.
constexpr int64_t PIXELS = int64_t(W) * H;

// A scene like a skin picture: mostly see-through and solid pixels, some key colour.
void paint_scene(PixelBuffer& buffer, uint32_t seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same scene in every run.
    // That is how two peers that paint with the same seed get the same picture.
    std::mt19937 random(seed);
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x) {
            // One random number serves the whole pixel: bits 0 to 3 choose its kind and bits 8 and
            // up give the colour, so colour and kind don't depend on each other. Of the 16 kinds,
            // 0 to 3 are solid, 15 is the key colour and the other 11 are see-through.
            uint32_t r = random();
            Pixel p = static_cast<Pixel>(r >> 8) & 0x7BEF & ~SOLID_BIT; // low enough not to overflow
            if ((r & 15) < 4)
                p |= SOLID_BIT;
            else if ((r & 15) == 15)
                p = KEY_COLOR;
            // The key colour replaces the random colour entirely, while a solid pixel keeps its
            // colour and gains the bit.
            buffer.at(x, y) = p;
        }
}

// The a8r8g8b8 picture with the result of a key or alpha-level blit under OVER: key pixels
// alpha 0, solid pixels opaque, see-through pixels at the level's opacity.
pixman_image_t* argb_of(const PixelBuffer& b, int see_through_alpha, std::vector<uint32_t>& bits)
{
    // The returned image points into bits and doesn't copy it. The caller has to keep the vector
    // alive and unresized until it has unreferenced the image.
    bits.assign(size_t(b.width()) * b.height(), 0);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const Pixel p = b.at(x, y);
            // The 5-bit and 6-bit channels are widened by shifting alone, so full red or blue
            // becomes 31 << 3 = 248 and full green 63 << 2 = 252.
            const uint32_t r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, bl = (p & 31) << 3;
            // The key is compared first, so a key pixel gets alpha 0 whatever its solid bit says.
            // At a see-through alpha of 128 a red of 120 is stored as 120 * 128 / 255 = 60, while
            // a solid pixel keeps its 120.
            const uint32_t alpha = p == KEY_COLOR ? 0 : ((p & SOLID_BIT) ? 255 : uint32_t(see_through_alpha));
            // Premultiplied, as pixman keeps a8r8g8b8.
            bits[size_t(y) * b.width() + x] = alpha << 24 | (r * alpha / 255) << 16 | (g * alpha / 255) << 8 | (bl * alpha / 255);
        }
    // The rows are packed without padding, so the stride is the width times 4 bytes.
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, b.width(), b.height(), bits.data(), b.width() * 4);
}

// Makes the image appear factor times larger as a source. A pixman transform maps target
// coordinates back to source ones, hence the reciprocal: factor 2 gives 0.5, so target columns 0
// and 1 both read source column 0. The transform stays on the image for every later composite.
void set_nearest_scale(pixman_image_t* image, double factor)
{
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(1.0 / factor), pixman_double_to_fixed(1.0 / factor));
    pixman_image_set_transform(image, &scale);
    pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

// The surfaces shared by the benchmarks, each with a pixman image over the same pixels, so that
// both libraries read and write the same memory. The target isn't repainted between runs: each
// benchmark starts from what the last one left there.
struct Frame {
    RenderSurface source { Size { W, H } };
    RenderSurface target { Size { W, H } };
    // Half the frame each way, the source of the 2x stretch.
    RenderSurface half { Size { W / 2, H / 2 } };
    pixman_image_t* pixman_source;
    pixman_image_t* pixman_target;
    pixman_image_t* pixman_half;

    // Three seeds give three different scenes, so a blit from source to target really changes
    // pixels the first time. The pixman images can be made only after the surfaces exist, which
    // the member order ensures.
    Frame()
    {
        paint_scene(*source.view(), 1);
        paint_scene(*target.view(), 2);
        paint_scene(*half.view(), 3);
        pixman_source = wrap(source);
        pixman_target = wrap(target);
        pixman_half = wrap(half);
    }
    // The body runs before the member surfaces are destroyed, so the images go while the pixels
    // they point to are still there.
    ~Frame()
    {
        pixman_image_unref(pixman_source);
        pixman_image_unref(pixman_target);
        pixman_image_unref(pixman_half);
    }
    // Gives a pixman view of a surface's pixels without copying them. The surface must outlive the
    // image and the caller unreferences it. The pitch is passed in bytes, and pixman requires it
    // to be a multiple of 4.
    static pixman_image_t* wrap(RenderSurface& surface)
    {
        PixelBuffer& b = *surface.view();
        return pixman_image_create_bits(PIXMAN_r5g6b5, b.width(), b.height(), reinterpret_cast<uint32_t*>(b.row(0)),
            b.pitch());
    }
};

// The one Frame is built on the first call and kept until the program ends. Benchmarks call this
// ahead of their timed loop, so the painting isn't measured.
Frame& frame()
{
    static Frame f;
    return f;
}

// Has to be called after the loop, when iterations() holds the number of passes done. 1000 passes
// over a whole frame count as 307200000 items. Benchmarks that draw less than a frame pass their
// own count.
void count_pixels(benchmark::State& state, int64_t pixels = PIXELS) { state.SetItemsProcessed(state.iterations() * pixels); }

// --- Copy blit. -----------------------------------------------------------------------------

void BM_copy_blit_ours(benchmark::State& state)
{
    Frame& f = frame();
    CopyBlender copy;
    for (auto _ : state) {
        f.source.blit(f.target, { 0, 0 }, copy);
        // Makes the compiler treat all memory as read and written here, so it can't drop or merge
        // the stores of successive passes whose result nothing reads.
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_copy_blit_pixman(benchmark::State& state)
{
    Frame& f = frame();
    for (auto _ : state) {
        // After the images come the x, y pairs of the source, the mask and the target, then the
        // width and height. The null mask means that the source is used as it is.
        pixman_image_composite32(PIXMAN_OP_SRC, f.pixman_source, nullptr, f.pixman_target, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_copy_blit_memcpy(benchmark::State& state)
{
    Frame& f = frame();
    // Counts whole rows with any padding, which lets a single memcpy move the frame. This needs
    // source and target to have the same pitch; both are made with the same size.
    const size_t bytes = size_t(f.source.view()->pitch()) * H;
    for (auto _ : state) {
        std::memcpy(f.target.view()->row(0), f.source.view()->row(0), bytes);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

// --- Key blit. ------------------------------------------------------------------------------

// The key blit's fair floor: the same rows copied one by one, as any blit of a picture into a
// frame with a pitch of its own must go.
void BM_memcpy_rows(benchmark::State& state)
{
    Frame& f = frame();
    // Only the 480 pixels of a row, without any padding, so this makes 640 separate copies where
    // BM_copy_blit_memcpy makes one.
    const size_t bytes = size_t(W) * sizeof(Pixel);
    for (auto _ : state) {
        for (int y = 0; y < H; ++y)
            std::memcpy(f.target.view()->row(y), f.source.view()->row(y), bytes);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_key_blit_ours(benchmark::State& state)
{
    Frame& f = frame();
    // The blender holds the per-pixel rule and the surface's blit does the walking, so this
    // differs from the copy benchmark only in the blender passed.
    KeyBlender key;
    for (auto _ : state) {
        f.source.blit(f.target, { 0, 0 }, key);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

// --- Alpha levels. --------------------------------------------------------------------------

void alpha_ours(benchmark::State& state, int alpha)
{
    Frame& f = frame();
    // Made once before the loop, so choosing the blender for the level isn't part of the measured
    // time.
    auto blender = alpha_blender(alpha);
    for (auto _ : state) {
        f.source.blit(f.target, { 0, 0 }, *blender);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

// The mask is one colour for the whole picture, so it fades all source pixels alike. Its alpha is
// worked out by multiplying before dividing, as (4 - level) / 4 alone would be 0 in integers:
// level 1 gives 65535 * 3 / 4 = 49151, level 2 gives 32767 and level 3 gives 16383.
void alpha_pixman(benchmark::State& state, int level)
{
    Frame& f = frame();
    // The opacity of the source at a level: 3/4, 1/2, 1/4.
    pixman_color_t color { 0, 0, 0, static_cast<uint16_t>(0xFFFF * (4 - level) / 4) };
    pixman_image_t* mask = pixman_image_create_solid_fill(&color);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, f.pixman_source, mask, f.pixman_target, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(mask);
    count_pixels(state);
}

// A registered function takes only the state, so these wrappers fix the level. Ours counts the
// other way from opacity: 64, 128 and 192 are paired with levels 1, 2 and 3, where the source
// keeps 3/4, 1/2 and 1/4.
void BM_alpha1_ours(benchmark::State& state) { alpha_ours(state, 64); }
void BM_alpha1_pixman(benchmark::State& state) { alpha_pixman(state, 1); }
void BM_alpha2_ours(benchmark::State& state) { alpha_ours(state, 128); }
void BM_alpha2_pixman(benchmark::State& state) { alpha_pixman(state, 2); }
void BM_alpha3_ours(benchmark::State& state) { alpha_ours(state, 192); }
void BM_alpha3_pixman(benchmark::State& state) { alpha_pixman(state, 3); }

// --- 2x stretch. ----------------------------------------------------------------------------

void BM_stretch_blit_2x_ours(benchmark::State& state)
{
    Frame& f = frame();
    CopyBlender copy;
    for (auto _ : state) {
        // The scale isn't given but follows from the sizes: a 240 x 320 source into a 480 x 640
        // target is 2 each way.
        f.half.stretch_blit(f.target, { 0, 0 }, { W, H }, copy);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_stretch_blit_2x_pixman(benchmark::State& state)
{
    Frame& f = frame();
    pixman_transform_t scale;
    // Maps target to source, so doubling the picture takes a scale of 0.5.
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(f.pixman_half, &scale);
    pixman_image_set_filter(f.pixman_half, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, f.pixman_half, nullptr, f.pixman_target, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    // pixman_half belongs to the shared Frame, so the scale has to be taken off again, or later
    // composites from it would be stretched too.
    pixman_image_set_transform(f.pixman_half, nullptr);
    count_pixels(state);
}

// --- Fills. ---------------------------------------------------------------------------------

void BM_fill_color_ours(benchmark::State& state)
{
    Frame& f = frame();
    for (auto _ : state) {
        f.target.fill_color({ 0, 0 }, { W, H }, Color { 0x20, 0x40, 0x80, 255 });
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_fill_color_pixman(benchmark::State& state)
{
    Frame& f = frame();
    PixelBuffer& b = *f.target.view();
    // The colour is converted once, ahead of the loop, so only the writing of pixels is timed.
    const uint32_t pixel = to_565(Color { 0x20, 0x40, 0x80, 255 });
    for (auto _ : state) {
        // pixman_fill counts its stride in 32-bit words, not bytes, hence the division: a pitch of
        // 960 bytes is 240 words. The 16 is the bits per pixel.
        pixman_fill(reinterpret_cast<uint32_t*>(b.row(0)), b.pitch() / 4, 16, 0, 0, W, H, pixel);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_fill_color_memset(benchmark::State& state)
{
    Frame& f = frame();
    const size_t bytes = size_t(f.target.view()->pitch()) * H;
    for (auto _ : state) {
        // memset repeats one byte, so each pixel becomes 0x4242 and not the colour of the other
        // two fills. It serves only as a measure of how fast the same bytes can be written.
        std::memset(f.target.view()->row(0), 0x42, bytes);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_dim_128_ours(benchmark::State& state)
{
    Frame& f = frame();
    // The filler is made once outside the loop and then applied in every pass, as with the
    // blenders.
    auto dim = dim_filler(128);
    for (auto _ : state) {
        // Dimming in place darkens the frame towards black; shifts and masks cost the same for
        // every pixel value, so the darkened frame times as well as a fresh one.
        f.target.fill({ 0, 0 }, { W, H }, *dim);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_dim_128_pixman(benchmark::State& state)
{
    Frame& f = frame();
    // Pixman colours have 16 bits a channel and are premultiplied. Black needs no scaling of its
    // channels, and 0x8000 of 0xFFFF is about half opacity.
    pixman_color_t half_black { 0, 0, 0, 0x8000 };
    pixman_image_t* black = pixman_image_create_solid_fill(&half_black);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, black, nullptr, f.pixman_target, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(black);
    count_pixels(state);
}

// --- Nine-part picture. ---------------------------------------------------------------------

std::shared_ptr<Picture> frame_picture()
{
    // A 64 x 64 picture from a fixed seed, so each of the nine-part benchmarks, which call this
    // for themselves, draws the same pixels.
    auto store = PixelBuffer::create(64, 64);
    paint_scene(*store, 4);
    return std::make_shared<Picture>(u"frame", std::move(store));
}

void BM_nine_part_ours(benchmark::State& state)
{
    Frame& f = frame();
    auto picture = frame_picture();
    auto blender = alpha_blender(0);
    for (auto _ : state) {
        // The four points after the target size cut the picture at 0, 16, 48 and 64 both ways:
        // corners of 16 x 16 and a middle of 32 x 32. The 0 before the blender is the scale shift,
        // so picture pixels are drawn at their own size.
        picture->draw(f.target, { 0, 0 }, { W, H }, { 0, 0 }, { 16, 16 }, { 48, 48 }, { 64, 64 }, false, 0, *blender);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_nine_part_pixman(benchmark::State& state)
{
    Frame& f = frame();
    auto picture = frame_picture();
    // Pixman takes a pointer to non-const pixels even for an image that is only read. The tile is
    // used only as a source, so the picture isn't changed through the cast. The picture has to
    // stay alive as long as the tile.
    PixelBuffer& b = const_cast<PixelBuffer&>(picture->store());
    pixman_image_t* tile = pixman_image_create_bits(PIXMAN_r5g6b5, 64, 64, reinterpret_cast<uint32_t*>(b.row(0)), b.pitch());
    // Repeats the whole picture, corners included, instead of keeping the corners at the frame's
    // edges: 7.5 tiles across and 10 down in a single composite.
    pixman_image_set_repeat(tile, PIXMAN_REPEAT_NORMAL);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, tile, nullptr, f.pixman_target, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(tile);
    count_pixels(state);
}

// --- Text. ----------------------------------------------------------------------------------

void BM_draw_text_ours(benchmark::State& state)
{
    // Has to come before make_font, which gets its face from the library. Each text benchmark does
    // this for itself, since a filter may run any of them alone.
    FontLibrary::use_font_files({ "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" });
    Frame& f = frame();
    Font font = make_font(FontDescriptor(u"Tahoma", 10, 1));
    const Size box { 200, 20 };
    for (auto _ : state) {
        // The whole call is timed, with whatever it does to place the glyphs. The pixman peer
        // builds its coverage mask before its loop and times the compositing alone.
        draw_text(font, f.target, Color { 255, 255, 255, 255 }, u"Cloudy, 18\u00B0C in Oslo", { 10, 300 }, box,
            ALIGN_LEFT, ALIGN_MIDDLE, Ellipsis::End);
        benchmark::ClobberMemory();
    }
    // Counts the area of the box, 200 * 20 = 4000 pixels, and not just the pixels the glyphs
    // touch. text_pixman counts the same way, so the two rates can be compared.
    count_pixels(state, int64_t(box.width) * box.height);
}

// A weather page's text: a wide, short line and a narrow, tall one (the temperature) in turn.
void BM_draw_text_page_ours(benchmark::State& state)
{
    FontLibrary::use_font_files({ "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" });
    Frame& f = frame();
    Font small = make_font(FontDescriptor(u"Tahoma", 10, 1));
    Font large = make_font(FontDescriptor(u"Tahoma", 36, 1));
    const Size line { 200, 20 }, temperature { 90, 60 };
    for (auto _ : state) {
        // Both lines are drawn in each pass, so the work switches between two fonts and two box
        // shapes all the time instead of settling on one.
        draw_text(small, f.target, Color { 255, 255, 255, 255 }, u"Cloudy", { 10, 300 }, line, ALIGN_LEFT, ALIGN_MIDDLE,
            Ellipsis::End);
        draw_text(large, f.target, Color { 255, 255, 255, 255 }, u"18\u00B0", { 10, 330 }, temperature, ALIGN_LEFT,
            ALIGN_MIDDLE, Ellipsis::Off);
        benchmark::ClobberMemory();
    }
    // 200 * 20 + 90 * 60 = 9400 pixels a pass.
    count_pixels(state, int64_t(line.width) * line.height + int64_t(temperature.width) * temperature.height);
}


// --- Key blit against OVER of the key as alpha 0. ------------------------------------------

void BM_key_blit_pixman_over(benchmark::State& state)
{
    Frame& f = frame();
    std::vector<uint32_t> bits;
    // 255 makes the see-through pixels opaque as well, because a key blit leaves out only the key
    // pixels. The conversion is done before the loop and isn't timed.
    pixman_image_t* source = argb_of(*f.source.view(), 255, bits);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, f.pixman_target, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
    count_pixels(state);
}

// --- Small key pictures: the frame covered with pictures of the size of a forecast line's
// condition picture (24 x 24) and of a page's (64 x 64), as rows that short are what the
// program draws with the key, one composite a picture. -----------------------------------

constexpr int SMALL_PICTURES[] = { 24, 64 };

// The pixels covered by whole pictures only. At 24 that is 20 * 26 pictures, 299520 pixels, with
// the bottom 16 rows left out; at 64 it is 7 * 10 pictures, 286720 pixels, with the right 32
// columns left out. The integer divisions have to agree with the loops of the two benchmarks
// below.
int64_t small_pictures_pixels(int side) { return int64_t(W / side) * (H / side) * side * side; }

void BM_small_key_pictures_ours(benchmark::State& state)
{
    // The value given with Arg where the benchmark is registered.
    const int side = static_cast<int>(state.range(0));
    Frame& f = frame();
    RenderSurface picture { Size { side, side } };
    paint_scene(*picture.view(), 5);
    KeyBlender key;
    for (auto _ : state) {
        // The condition admits a picture only if it fits entirely, so no blit is cut at the
        // frame's edge and each one handles side * side pixels.
        for (int y = 0; y + side <= H; y += side)
            for (int x = 0; x + side <= W; x += side)
                picture.blit(f.target, { x, y }, key);
        benchmark::ClobberMemory();
    }
    count_pixels(state, small_pictures_pixels(side));
}

void BM_small_key_pictures_pixman_over(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    Frame& f = frame();
    RenderSurface picture { Size { side, side } };
    // The same seed as in the benchmark of our own blit, so both draw the same key pixels.
    paint_scene(*picture.view(), 5);
    std::vector<uint32_t> bits;
    pixman_image_t* source = argb_of(*picture.view(), 255, bits);
    for (auto _ : state) {
        for (int y = 0; y + side <= H; y += side)
            for (int x = 0; x + side <= W; x += side)
                pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, f.pixman_target, 0, 0, 0, 0, x, y, side, side);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
    count_pixels(state, small_pictures_pixels(side));
}

// --- Clipped copy: the source hangs over the top-left corner, the clip keeps a frame out. ----

constexpr Rect copy_clip { 6, 4, W - 10, H - 6 };
// Negative, so the source starts left of and above the clip. That is why the rectangle below can
// take its left and top straight from the clip; a position inside the clip would need the larger
// of the two values there.
constexpr Point copy_at { -14, -8 };
// What is drawn: the clip and the source's rectangle at copy_at in common.
constexpr Rect copied { copy_clip.left, copy_clip.top, std::min(copy_clip.right, copy_at.x + W),
    std::min(copy_clip.bottom, copy_at.y + H) };
// The drawn rectangle runs from 6, 4 to min(470, 466), min(634, 632), so it is 460 x 628 = 288880
// pixels.
constexpr int64_t CLIPPED_PIXELS = int64_t(copied.right - copied.left) * (copied.bottom - copied.top);

void BM_copy_clipped_ours(benchmark::State& state)
{
    Frame& f = frame();
    CopyBlender copy;
    // Set on the shared target, so the blit itself has to work out the part to draw in each pass.
    // The two peers get the rectangle worked out beforehand.
    f.target.set_clip(copy_clip);
    for (auto _ : state) {
        f.source.blit(f.target, copy_at, copy);
        benchmark::ClobberMemory();
    }
    // Opens the clip to the whole frame again; otherwise the benchmarks that run after this one
    // would draw into the smaller area.
    f.target.set_clip({ 0, 0, W, H });
    count_pixels(state, CLIPPED_PIXELS);
}

void BM_copy_clipped_pixman(benchmark::State& state)
{
    Frame& f = frame();
    const int w = copied.right - copied.left, h = copied.bottom - copied.top;
    for (auto _ : state) {
        // The source offset is the drawn corner less the source's position: 6 + 14 = 20 across and
        // 4 + 8 = 12 down. With 460 x 628 pixels this ends exactly at the source's right and
        // bottom edges. The clip set on a RenderSurface doesn't reach the pixman image, so the
        // rectangle has to be given in full.
        pixman_image_composite32(PIXMAN_OP_SRC, f.pixman_source, nullptr, f.pixman_target, copied.left - copy_at.x,
            copied.top - copy_at.y, 0, 0, copied.left, copied.top, w, h);
        benchmark::ClobberMemory();
    }
    count_pixels(state, CLIPPED_PIXELS);
}

void BM_copy_clipped_memcpy(benchmark::State& state)
{
    Frame& f = frame();
    const size_t bytes = size_t(copied.right - copied.left) * sizeof(Pixel);
    for (auto _ : state) {
        // y counts target rows, and the source row lies 8 further down: target row 4 takes source
        // row 12, from column 20 on.
        for (int y = copied.top; y < copied.bottom; ++y)
            std::memcpy(f.target.view()->row(y) + copied.left, f.source.view()->row(y - copy_at.y) + (copied.left - copy_at.x), bytes);
        benchmark::ClobberMemory();
    }
    count_pixels(state, CLIPPED_PIXELS);
}

// --- 1.5x stretch. --------------------------------------------------------------------------

struct Small {
    // Integer division gives 320 x 426, as 1280 / 3 is cut down.
    RenderSurface surface { Size { W * 2 / 3, H * 2 / 3 } };
    pixman_image_t* image;
    // The surface is painted and wrapped here with a fixed seed, so both 1.5x benchmarks, each
    // with a Small of its own, stretch the same picture.
    Small()
    {
        paint_scene(*surface.view(), 5);
        image = Frame::wrap(surface);
    }
    // Runs before the surface is destroyed, so the image never outlives its pixels.
    ~Small() { pixman_image_unref(image); }
};

void BM_stretch_blit_1_5x_ours(benchmark::State& state)
{
    Frame& f = frame();
    Small small;
    CopyBlender copy;
    for (auto _ : state) {
        small.surface.stretch_blit(f.target, { 0, 0 }, { W, H }, copy);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_stretch_blit_1_5x_pixman(benchmark::State& state)
{
    Frame& f = frame();
    Small small;
    // The image is local to this run, so the scale needn't be taken off afterwards as it is for
    // the shared half-size image.
    set_nearest_scale(small.image, 1.5);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, small.image, nullptr, f.pixman_target, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

// --- Pictures at 192 dpi: a 240 x 320 picture drawn with shift 1 onto the whole frame. ------

enum class Drawn { copy, key, alpha2 };

// Draws one picture through Picture::draw with the blender that the case asks for. The peer below
// paints with the same seed, so both scale the same pixels.
void picture_192_ours(benchmark::State& state, Drawn drawn)
{
    Frame& f = frame();
    auto store = PixelBuffer::create(W / 2, H / 2);
    paint_scene(*store, 6);
    // The store is moved into the picture and can't be used through this variable afterwards.
    Picture picture(u"192", std::move(store));
    CopyBlender copy;
    KeyBlender key;
    auto alpha = alpha_blender(128);
    // The casts give the branches of the conditional one common type, so the reference binds to
    // the chosen blender itself. All three are made before the loop and live until after it.
    const Blender& blender = drawn == Drawn::copy ? static_cast<const Blender&>(copy)
        : drawn == Drawn::key                     ? static_cast<const Blender&>(key)
                                                  : *alpha;
    // Corners are in scaled units: the whole picture, twice its size.
    const Point corner { W, H };
    for (auto _ : state) {
        // The first two cut points coincide, and so do the last two, so the border parts are empty
        // and the middle part is the whole picture. With shift 1 its 240 x 320 pixels measure 480
        // x 640, which fills the frame with one tile.
        picture.draw(f.target, { 0, 0 }, { W, H }, { 0, 0 }, { 0, 0 }, corner, corner, false, 1, blender);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void picture_192_pixman(benchmark::State& state, Drawn drawn)
{
    Frame& f = frame();
    auto store = PixelBuffer::create(W / 2, H / 2);
    paint_scene(*store, 6);
    // Filled only for the key and alpha cases. In the copy case the image points into the store
    // itself, so both have to outlive the source image.
    std::vector<uint32_t> bits;
    pixman_image_t* source = drawn == Drawn::copy
        ? pixman_image_create_bits(PIXMAN_r5g6b5, W / 2, H / 2, reinterpret_cast<uint32_t*>(store->row(0)), store->pitch())
        : argb_of(*store, drawn == Drawn::key ? 255 : 128, bits);
    set_nearest_scale(source, 2.0);
    // The copy has no alpha to respect and overwrites the target. The other two need OVER, so that
    // alpha 0 leaves the target as it is at key pixels and 128 mixes the two about evenly.
    const pixman_op_t op = drawn == Drawn::copy ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
    for (auto _ : state) {
        pixman_image_composite32(op, source, nullptr, f.pixman_target, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
    count_pixels(state);
}

void BM_picture_192_copy_ours(benchmark::State& state) { picture_192_ours(state, Drawn::copy); }
void BM_picture_192_copy_pixman(benchmark::State& state) { picture_192_pixman(state, Drawn::copy); }
void BM_picture_192_key_ours(benchmark::State& state) { picture_192_ours(state, Drawn::key); }
void BM_picture_192_key_pixman(benchmark::State& state) { picture_192_pixman(state, Drawn::key); }
void BM_picture_192_alpha2_ours(benchmark::State& state) { picture_192_ours(state, Drawn::alpha2); }
void BM_picture_192_alpha2_pixman(benchmark::State& state) { picture_192_pixman(state, Drawn::alpha2); }

// --- Nine-part picture as nine pixman composites. -------------------------------------------

void BM_nine_part_pixman_nine(benchmark::State& state)
{
    Frame& f = frame();
    auto picture = frame_picture();
    std::vector<uint32_t> bits;
    // Made for its side effect of filling bits with the converted picture. It is never composited
    // itself; the nine pieces below point into the same pixels.
    pixman_image_t* whole = argb_of(picture->store(), 255, bits);
    // Corners 16 wide, the middle 32, as BM_nine_part/ours draws them; edges and the middle tile.
    const int cut[4] = { 0, 16, 48, 64 };
    // Only the middle stretch grows with the frame: the cuts fall at 0, 16, 464 and 480 across and
    // at 0, 16, 624 and 640 down. The middle is 448 x 608, which is 14 x 19 tiles of 32.
    const int to_x[4] = { 0, 16, W - 16, W }, to_y[4] = { 0, 16, H - 16, H };
    std::vector<pixman_image_t*> pieces;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // The address of the piece's top-left pixel in the 64-wide picture. The middle piece
            // starts at 16 * 64 + 16 = pixel 1040.
            uint32_t* first = bits.data() + size_t(cut[j]) * 64 + cut[i];
            // Each piece has its own width and height but keeps the stride of the whole picture,
            // 256 bytes, so that stepping down a row stays in the piece's column.
            pixman_image_t* piece = pixman_image_create_bits(PIXMAN_a8r8g8b8, cut[i + 1] - cut[i], cut[j + 1] - cut[j], first, 64 * 4);
            // Lets a 32-pixel edge or middle piece fill its longer target. Corners are drawn at
            // their own size and never reach the repeat.
            pixman_image_set_repeat(piece, PIXMAN_REPEAT_NORMAL);
            pieces.push_back(piece);
        }
    for (auto _ : state) {
        // The nine target rectangles meet without overlapping and together cover the frame, so a
        // pass counts as the usual PIXELS.
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                pixman_image_composite32(PIXMAN_OP_OVER, pieces[size_t(j) * 3 + i], nullptr, f.pixman_target, 0, 0, 0, 0,
                    to_x[i], to_y[j], to_x[i + 1] - to_x[i], to_y[j + 1] - to_y[j]);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* piece : pieces)
        pixman_image_unref(piece);
    pixman_image_unref(whole);
    count_pixels(state);
}

// --- Text against OVER through an a8 mask of the same coverage. -----------------------------

// The line's coverage laid out as draw_text lays it out (pen, kerning, baseline in the middle),
// in an a8 image of the box.
pixman_image_t* coverage_mask(const Font& font, StringView text, Size box, std::vector<uint32_t>& bits)
{
    // Rounds the width up to a multiple of 4, as pixman needs rows of whole 32-bit words: 200
    // stays 200 and 90 becomes 92.
    const int stride = (box.width + 3) & ~3;
    // The buffer is counted in words, so the bytes are divided by 4: a 200 x 20 box takes 1001
    // words with the spare one. The zeros matter, since pixels that no glyph touches must have no
    // coverage. The mask image points into this buffer, so the caller keeps it alive.
    bits.assign(size_t(stride) * box.height / 4 + 1, 0);
    uint8_t* mask = reinterpret_cast<uint8_t*>(bits.data());
    const FontRep& rep = *font.rep();
    // Centres the font's height in the box and goes down by the ascent. A font of height 16 and
    // ascent 12 in a box 20 high has its baseline at 2 + 12 = 14.
    const int baseline = (box.height - rep.height()) / 2 + rep.ascent();
    int pen = 0;
    uint32_t previous = 0;
    // Looks up one glyph for each UTF-16 unit. That is enough for the texts here, which hold no
    // surrogate pairs.
    for (char16_t unit : text) {
        const Glyph& glyph = rep.glyph(unit);
        // Kerning belongs to the pair of glyphs and moves the pen before the second one is placed;
        // the advance is added after it. The first glyph is paired with index 0, as nothing comes
        // before it.
        pen += rep.kerning(previous, glyph.index);
        for (int y = 0; y < glyph.height; ++y)
            for (int x = 0; x < glyph.width; ++x) {
                // left is counted from the pen to the right and top from the baseline upwards, so
                // top is subtracted while y goes down.
                const int mx = pen + glyph.left + x, my = baseline - glyph.top + y;
                // A glyph may reach left of the pen or run past the box. Without this test such
                // pixels would land in a neighbouring row or outside the buffer.
                if (mx >= 0 && mx < box.width && my >= 0 && my < box.height)
                    mask[size_t(my) * stride + mx] = glyph.coverage[size_t(y) * glyph.width + x];
            }
        pen += glyph.advance;
        previous = glyph.index;
    }
    return pixman_image_create_bits(PIXMAN_a8, box.width, box.height, bits.data(), stride);
}

// Times only the compositing of ready masks: each line's mask is built first, then every pass
// draws all the lines in order. Each tuple holds the font, the text, the place in the frame and
// the box.
void text_pixman(benchmark::State& state, const std::vector<std::tuple<Font, const char16_t*, Point, Size>>& lines)
{
    Frame& f = frame();
    pixman_color_t white { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF };
    pixman_image_t* color = pixman_image_create_solid_fill(&white);
    // One buffer for each line, since every mask points into its own. They have to stay until the
    // masks are unreferenced below.
    std::vector<std::vector<uint32_t>> bits(lines.size());
    std::vector<pixman_image_t*> masks;
    int64_t pixels = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& [font, text, at, box] = lines[i];
        masks.push_back(coverage_mask(font, text, box, bits[i]));
        pixels += int64_t(box.width) * box.height;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto& [font, text, at, box] = lines[i];
            // The colour is a solid fill without edges and the mask is as large as its box, so
            // both start at 0, 0 and only the target position changes from line to line.
            pixman_image_composite32(PIXMAN_OP_OVER, color, masks[i], f.pixman_target, 0, 0, 0, 0, at.x, at.y, box.width, box.height);
        }
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* mask : masks)
        pixman_image_unref(mask);
    pixman_image_unref(color);
    count_pixels(state, pixels);
}

void BM_draw_text_pixman(benchmark::State& state)
{
    FontLibrary::use_font_files({ "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" });
    // Font, text, place and box repeat those of BM_draw_text_ours. A change to one has to be made
    // in the other, or the two rates no longer measure the same work.
    text_pixman(state, { { make_font(FontDescriptor(u"Tahoma", 10, 1)), u"Cloudy, 18\u00B0C in Oslo", { 10, 300 }, { 200, 20 } } });
}

void BM_draw_text_page_pixman(benchmark::State& state)
{
    FontLibrary::use_font_files({ "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" });
    // The two lines of BM_draw_text_page_ours with the same boxes, so this also counts 9400 pixels
    // a pass.
    text_pixman(state, { { make_font(FontDescriptor(u"Tahoma", 10, 1)), u"Cloudy", { 10, 300 }, { 200, 20 } },
                           { make_font(FontDescriptor(u"Tahoma", 36, 1)), u"18\u00B0", { 10, 330 }, { 90, 60 } } });
}
}

// Each registration runs while the program starts, before main. It has to stand in this file, as
// the functions are in an unnamed namespace. Name replaces the function's name in the results and
// in filters, and the part before the slash groups the peers.
BENCHMARK(BM_copy_blit_ours)->Name("BM_copy_blit/ours");
BENCHMARK(BM_copy_blit_pixman)->Name("BM_copy_blit/pixman_src");
BENCHMARK(BM_copy_blit_memcpy)->Name("BM_copy_blit/memcpy");
BENCHMARK(BM_copy_clipped_ours)->Name("BM_copy_blit_clipped/ours");
BENCHMARK(BM_copy_clipped_pixman)->Name("BM_copy_blit_clipped/pixman_src");
BENCHMARK(BM_copy_clipped_memcpy)->Name("BM_copy_blit_clipped/memcpy_rows");
BENCHMARK(BM_key_blit_ours)->Name("BM_key_blit/ours");
BENCHMARK(BM_key_blit_pixman_over)->Name("BM_key_blit/pixman_over_a8r8g8b8");
// The same functions as in the copy group, registered again under another name, so that the key
// group shows its own plain-copy figures beside it. They are measured anew under each name.
BENCHMARK(BM_copy_blit_pixman)->Name("BM_key_blit/pixman_src");
BENCHMARK(BM_copy_blit_memcpy)->Name("BM_key_blit/memcpy");
BENCHMARK(BM_memcpy_rows)->Name("BM_key_blit/memcpy_rows");
// Each Arg makes a run of its own and is added to the name, as in BM_small_key_pictures/ours/24.
BENCHMARK(BM_small_key_pictures_ours)->Name("BM_small_key_pictures/ours")->Arg(SMALL_PICTURES[0])->Arg(SMALL_PICTURES[1]);
BENCHMARK(BM_small_key_pictures_pixman_over)->Name("BM_small_key_pictures/pixman_over_a8r8g8b8")->Arg(SMALL_PICTURES[0])->Arg(SMALL_PICTURES[1]);
BENCHMARK(BM_alpha1_ours)->Name("BM_alpha1_blit/ours");
BENCHMARK(BM_alpha1_pixman)->Name("BM_alpha1_blit/pixman_over_a8_mask");
BENCHMARK(BM_alpha2_ours)->Name("BM_alpha2_blit/ours");
BENCHMARK(BM_alpha2_pixman)->Name("BM_alpha2_blit/pixman_over_a8_mask");
BENCHMARK(BM_alpha3_ours)->Name("BM_alpha3_blit/ours");
BENCHMARK(BM_alpha3_pixman)->Name("BM_alpha3_blit/pixman_over_a8_mask");
BENCHMARK(BM_stretch_blit_2x_ours)->Name("BM_stretch_blit_2x/ours");
BENCHMARK(BM_stretch_blit_2x_pixman)->Name("BM_stretch_blit_2x/pixman_src_nearest");
// A whole-frame memcpy stands for the bytes the stretch writes, not for those it reads, which are
// a quarter as many. The 1.5x group below uses it in the same way.
BENCHMARK(BM_copy_blit_memcpy)->Name("BM_stretch_blit_2x/memcpy");
BENCHMARK(BM_stretch_blit_1_5x_ours)->Name("BM_stretch_blit_1_5x/ours");
BENCHMARK(BM_stretch_blit_1_5x_pixman)->Name("BM_stretch_blit_1_5x/pixman_src_nearest");
BENCHMARK(BM_copy_blit_memcpy)->Name("BM_stretch_blit_1_5x/memcpy");
BENCHMARK(BM_picture_192_copy_ours)->Name("BM_picture_192dpi_copy/ours");
BENCHMARK(BM_picture_192_copy_pixman)->Name("BM_picture_192dpi_copy/pixman_src_nearest_2x");
BENCHMARK(BM_picture_192_key_ours)->Name("BM_picture_192dpi_key/ours");
BENCHMARK(BM_picture_192_key_pixman)->Name("BM_picture_192dpi_key/pixman_over_a8r8g8b8_nearest_2x");
BENCHMARK(BM_picture_192_alpha2_ours)->Name("BM_picture_192dpi_alpha2/ours");
BENCHMARK(BM_picture_192_alpha2_pixman)->Name("BM_picture_192dpi_alpha2/pixman_over_a8r8g8b8_nearest_2x");
BENCHMARK(BM_fill_color_ours)->Name("BM_fill_color/ours");
BENCHMARK(BM_fill_color_pixman)->Name("BM_fill_color/pixman_fill");
BENCHMARK(BM_fill_color_memset)->Name("BM_fill_color/memset");
BENCHMARK(BM_dim_128_ours)->Name("BM_dim_128/ours");
BENCHMARK(BM_dim_128_pixman)->Name("BM_dim_128/pixman_over_solid");
BENCHMARK(BM_nine_part_ours)->Name("BM_nine_part/ours");
BENCHMARK(BM_nine_part_pixman)->Name("BM_nine_part/pixman_src_repeat");
BENCHMARK(BM_nine_part_pixman_nine)->Name("BM_nine_part/pixman_9_over_a8r8g8b8");
BENCHMARK(BM_draw_text_ours)->Name("BM_draw_text_20/ours");
BENCHMARK(BM_draw_text_pixman)->Name("BM_draw_text_20/pixman_over_solid_a8_mask");
BENCHMARK(BM_draw_text_page_ours)->Name("BM_draw_text_page/ours");
BENCHMARK(BM_draw_text_page_pixman)->Name("BM_draw_text_page/pixman_over_solid_a8_mask");

// Supplies the program's main, which reads the benchmark library's command-line options and runs
// the registered benchmarks that match the filter.
BENCHMARK_MAIN();
