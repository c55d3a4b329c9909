// The rendering operations of one 480 x 640 frame: ours, the nearest pixman operation on
// r5g6b5 images in the same run, and memcpy of the same bytes where the operation is a copy.
// Runs are named BM_<operation>/ours, /pixman and /memcpy; items per second are pixels per
// second.
//
// Peers: copy and key blits against pixman SRC (pixman has no key colour; SRC is the work a
// key blit can at best match), alpha levels against OVER with a constant a8 mask of the
// level's opacity, fill_color against pixman_fill, dim_filler(128) against OVER of half-opaque
// black, stretch_blit against SRC through a nearest-neighbour scale, the nine-part picture
// against SRC from a repeating image (the tiled middle is most of the frame), text against
// nothing (glyphs come from FreeType in both).

#include "render/AlphaBlender.h"
#include "render/CopyBlender.h"
#include "render/DimFiller.h"
#include "render/FontLibrary.h"
#include "render/KeyBlender.h"
#include "render/Picture.h"
#include "render/RenderSurface.h"
#include "render/Text.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>

namespace {

constexpr int W = 480;
constexpr int H = 640;
constexpr int64_t PIXELS = int64_t(W) * H;

// A scene like a skin picture: mostly see-through and solid pixels, some key colour.
void paint_scene(PixelBuffer& buffer, uint32_t seed)
{
    std::mt19937 random(seed);
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x) {
            uint32_t r = random();
            Pixel p = static_cast<Pixel>(r >> 8) & 0x7BEF & ~SOLID_BIT; // low enough not to overflow
            if ((r & 15) < 4)
                p |= SOLID_BIT;
            else if ((r & 15) == 15)
                p = KEY_COLOR;
            buffer.at(x, y) = p;
        }
}

struct Frame {
    RenderSurface source { Size { W, H } };
    RenderSurface target { Size { W, H } };
    RenderSurface half { Size { W / 2, H / 2 } };
    pixman_image_t* pixman_source;
    pixman_image_t* pixman_target;
    pixman_image_t* pixman_half;

    Frame()
    {
        paint_scene(*source.view(), 1);
        paint_scene(*target.view(), 2);
        paint_scene(*half.view(), 3);
        pixman_source = wrap(source);
        pixman_target = wrap(target);
        pixman_half = wrap(half);
    }
    ~Frame()
    {
        pixman_image_unref(pixman_source);
        pixman_image_unref(pixman_target);
        pixman_image_unref(pixman_half);
    }
    static pixman_image_t* wrap(RenderSurface& surface)
    {
        PixelBuffer& b = *surface.view();
        return pixman_image_create_bits(PIXMAN_r5g6b5, b.width(), b.height(), reinterpret_cast<uint32_t*>(b.row(0)),
            b.pitch());
    }
};

Frame& frame()
{
    static Frame f;
    return f;
}

void count_pixels(benchmark::State& state, int64_t pixels = PIXELS) { state.SetItemsProcessed(state.iterations() * pixels); }

// --- Copy blit. -----------------------------------------------------------------------------

void BM_copy_blit_ours(benchmark::State& state)
{
    Frame& f = frame();
    CopyBlender copy;
    for (auto _ : state) {
        f.source.blit(f.target, { 0, 0 }, copy);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_copy_blit_pixman(benchmark::State& state)
{
    Frame& f = frame();
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, f.pixman_source, nullptr, f.pixman_target, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_copy_blit_memcpy(benchmark::State& state)
{
    Frame& f = frame();
    const size_t bytes = size_t(f.source.view()->pitch()) * H;
    for (auto _ : state) {
        std::memcpy(f.target.view()->row(0), f.source.view()->row(0), bytes);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

// --- Key blit. ------------------------------------------------------------------------------

void BM_key_blit_ours(benchmark::State& state)
{
    Frame& f = frame();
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
    auto blender = alpha_blender(alpha);
    for (auto _ : state) {
        f.source.blit(f.target, { 0, 0 }, *blender);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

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
        f.half.stretch_blit(f.target, { 0, 0 }, { W, H }, copy);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_stretch_blit_2x_pixman(benchmark::State& state)
{
    Frame& f = frame();
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(f.pixman_half, &scale);
    pixman_image_set_filter(f.pixman_half, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, f.pixman_half, nullptr, f.pixman_target, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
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
    const uint32_t pixel = to_565(Color { 0x20, 0x40, 0x80, 255 });
    for (auto _ : state) {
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
        std::memset(f.target.view()->row(0), 0x42, bytes);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_dim_128_ours(benchmark::State& state)
{
    Frame& f = frame();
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
        picture->draw(f.target, { 0, 0 }, { W, H }, { 0, 0 }, { 16, 16 }, { 48, 48 }, { 64, 64 }, false, 0, *blender);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}

void BM_nine_part_pixman(benchmark::State& state)
{
    Frame& f = frame();
    auto picture = frame_picture();
    PixelBuffer& b = const_cast<PixelBuffer&>(picture->store());
    pixman_image_t* tile = pixman_image_create_bits(PIXMAN_r5g6b5, 64, 64, reinterpret_cast<uint32_t*>(b.row(0)), b.pitch());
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
    FontLibrary::use_font_files({ "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" });
    Frame& f = frame();
    Font font = make_font(FontDescriptor(u"Tahoma", 10, 1));
    const Size box { 200, 20 };
    for (auto _ : state) {
        draw_text(font, f.target, Color { 255, 255, 255, 255 }, u"Cloudy, 18\u00B0C in Oslo", { 10, 300 }, box,
            ALIGN_LEFT, ALIGN_MIDDLE, Ellipsis::End);
        benchmark::ClobberMemory();
    }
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
        draw_text(small, f.target, Color { 255, 255, 255, 255 }, u"Cloudy", { 10, 300 }, line, ALIGN_LEFT, ALIGN_MIDDLE,
            Ellipsis::End);
        draw_text(large, f.target, Color { 255, 255, 255, 255 }, u"18\u00B0", { 10, 330 }, temperature, ALIGN_LEFT,
            ALIGN_MIDDLE, Ellipsis::Off);
        benchmark::ClobberMemory();
    }
    count_pixels(state, int64_t(line.width) * line.height + int64_t(temperature.width) * temperature.height);
}

}

BENCHMARK(BM_copy_blit_ours)->Name("BM_copy_blit/ours");
BENCHMARK(BM_copy_blit_pixman)->Name("BM_copy_blit/pixman");
BENCHMARK(BM_copy_blit_memcpy)->Name("BM_copy_blit/memcpy");
BENCHMARK(BM_key_blit_ours)->Name("BM_key_blit/ours");
BENCHMARK(BM_copy_blit_pixman)->Name("BM_key_blit/pixman");
BENCHMARK(BM_copy_blit_memcpy)->Name("BM_key_blit/memcpy");
BENCHMARK(BM_alpha1_ours)->Name("BM_alpha1_blit/ours");
BENCHMARK(BM_alpha1_pixman)->Name("BM_alpha1_blit/pixman");
BENCHMARK(BM_alpha2_ours)->Name("BM_alpha2_blit/ours");
BENCHMARK(BM_alpha2_pixman)->Name("BM_alpha2_blit/pixman");
BENCHMARK(BM_alpha3_ours)->Name("BM_alpha3_blit/ours");
BENCHMARK(BM_alpha3_pixman)->Name("BM_alpha3_blit/pixman");
BENCHMARK(BM_stretch_blit_2x_ours)->Name("BM_stretch_blit_2x/ours");
BENCHMARK(BM_stretch_blit_2x_pixman)->Name("BM_stretch_blit_2x/pixman");
BENCHMARK(BM_copy_blit_memcpy)->Name("BM_stretch_blit_2x/memcpy");
BENCHMARK(BM_fill_color_ours)->Name("BM_fill_color/ours");
BENCHMARK(BM_fill_color_pixman)->Name("BM_fill_color/pixman");
BENCHMARK(BM_fill_color_memset)->Name("BM_fill_color/memset");
BENCHMARK(BM_dim_128_ours)->Name("BM_dim_128/ours");
BENCHMARK(BM_dim_128_pixman)->Name("BM_dim_128/pixman");
BENCHMARK(BM_nine_part_ours)->Name("BM_nine_part/ours");
BENCHMARK(BM_nine_part_pixman)->Name("BM_nine_part/pixman");
BENCHMARK(BM_draw_text_ours)->Name("BM_draw_text_20/ours");
BENCHMARK(BM_draw_text_page_ours)->Name("BM_draw_text_page/ours");

BENCHMARK_MAIN();
