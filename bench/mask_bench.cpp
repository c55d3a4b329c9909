// A picture drawn through a mask picture of its size, as an image node with "mask" draws it
// (240 x 320, the whole picture), against the same picture copied: the least a picture costs.
// The mask is a disc: see-through outside, solid inside and a soft edge between.

#include "render/CopyBlender.h"
#include "render/Picture.h"
#include "render/RenderSurface.h"
#include "skin/ImageWidget.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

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
    SkinPicture source = make_picture([](int x, int y) { return static_cast<Pixel>(0x0821 * ((x ^ y) & 0x1F)); });
    SkinPicture mask = make_picture([](int x, int y) {
        double distance = std::hypot(x - size.width / 2.0, y - size.height / 2.0);
        return static_cast<Pixel>(std::clamp(static_cast<int>((110.0 - distance) * 4.0), 0, 31));
    });
    MaskBlender mask_blender(mask);
    CopyBlender copy;
    const Blender& blender = masked ? static_cast<const Blender&>(mask_blender) : copy;
    RenderSurface target(size);
    for (auto _ : state) {
        source.draw(target, Point {}, size, blender);
        benchmark::DoNotOptimize(target.view()->at(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * size.width * size.height);
}

}

BENCHMARK_CAPTURE(draw, masked, true);
BENCHMARK_CAPTURE(draw, copied, false);

BENCHMARK_MAIN();
