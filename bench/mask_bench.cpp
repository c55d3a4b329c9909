// A picture drawn through a mask picture of its size, as an image node with "mask" draws it
// (240 x 320, the whole picture), against the same picture copied: the least a picture costs.
// The mask is a disc: see-through outside, solid inside and a soft edge between. The peer is
// pixman OVER of the same picture through an a8 mask with the disc's opacities.

#include "render/CopyBlender.h"
#include "render/MaskBlender.h"
#include "render/Picture.h"
#include "render/RenderSurface.h"
#include "skin/ImageWidget.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <vector>

namespace {

// Times a 240 x 320 picture drawn through a mask, the same picture copied, and pixman doing the
// masked draw. draw() builds the pictures and sends source.draw() through either MaskBlender or
// CopyBlender, so the two runs differ only in the blender. draw_pixman() repeats both pixel
// formulas and wraps the buffers as pixman images. The formulas stand in both functions and have
// to change together, or the runs stop drawing the same thing.
constexpr Size size { 240, 320 };

template<typename Pixels>
SkinPicture make_picture(Pixels pixels)
{
    auto store = PixelBuffer::create(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x)
            store->at(x, y) = pixels(x, y);
    }
    SkinPicture picture;
    picture.picture = std::make_shared<Picture>(u"bench", std::move(store));
    picture.c = picture.d = { size.width, size.height };
    return picture;
}

void draw(benchmark::State& state, bool masked)
{
    // 0x0821 has the lowest bit of red, green and blue set, so multiplying by 0 to 31 puts that
    // value in each channel without a carry: 3 gives 0x1863 and 31 gives 0xFBFF, which still fits
    // 16 bits.
    SkinPicture source = make_picture([](int x, int y) { return static_cast<Pixel>(0x0821 * ((x ^ y) & 0x1F)); });
    SkinPicture mask = make_picture([](int x, int y) {
        double distance = std::hypot(x - size.width / 2.0, y - size.height / 2.0);
        // Up to 102.25 pixels from the centre the value is held at 31, and beyond 109.75 it
        // truncates to 0. Between them it falls by 4 a pixel: a distance of 106 gives 16.
        return static_cast<Pixel>(std::clamp(static_cast<int>((110.0 - distance) * 4.0), 0, 31));
    });
    MaskBlender mask_blender(mask);
    CopyBlender copy;
    // The cast gives both branches the type const Blender&, so the reference binds to one of the
    // two existing objects.
    const Blender& blender = masked ? static_cast<const Blender&>(mask_blender) : copy;
    RenderSurface target(size);
    for (auto _ : state) {
        source.draw(target, Point {}, size, blender);
        benchmark::DoNotOptimize(target.view()->at(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * size.width * size.height);
}

void draw_pixman(benchmark::State& state)
{
    SkinPicture source = make_picture([](int x, int y) { return static_cast<Pixel>(0x0821 * ((x ^ y) & 0x1F)); });
    std::vector<uint8_t> opacity(size_t(size.width) * size.height);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            double distance = std::hypot(x - size.width / 2.0, y - size.height / 2.0);
            // Stretches the mask's 0 to 31 onto the 0 to 255 of a8, so 31 becomes 255 and 16
            // becomes 131.
            opacity[size_t(y) * size.width + x] = static_cast<uint8_t>(std::clamp(static_cast<int>((110.0 - distance) * 4.0), 0, 31) * 255 / 31);
        }
    PixelBuffer& pixels = const_cast<PixelBuffer&>(source.picture->store());
    // pixman borrows the pixels and takes the pitch in bytes, so source has to outlive this image.
    // The format has no alpha, which leaves the mask alone to set the opacity.
    pixman_image_t* picture = pixman_image_create_bits(PIXMAN_r5g6b5, size.width, size.height,
        reinterpret_cast<uint32_t*>(pixels.row(0)), pixels.pitch());
    // The width serves as the stride because 240 is a multiple of 4, which pixman requires of a
    // stride.
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, size.width, size.height,
        reinterpret_cast<uint32_t*>(opacity.data()), size.width);
    RenderSurface target(size);
    PixelBuffer& t = *target.view();
    pixman_image_t* destination = pixman_image_create_bits(PIXMAN_r5g6b5, size.width, size.height,
        reinterpret_cast<uint32_t*>(t.row(0)), t.pitch());
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, picture, mask, destination, 0, 0, 0, 0, 0, 0, size.width, size.height);
        benchmark::DoNotOptimize(t.at(0, 0));
    }
    pixman_image_unref(destination);
    pixman_image_unref(mask);
    pixman_image_unref(picture);
    state.SetItemsProcessed(state.iterations() * size.width * size.height);
}

}

BENCHMARK_CAPTURE(draw, masked, true);
BENCHMARK(draw_pixman)->Name("draw/masked_pixman_over_a8_mask");
BENCHMARK_CAPTURE(draw, copied, false);

BENCHMARK_MAIN();
