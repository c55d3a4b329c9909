// A frame of every transition kind, as the shell draws one between two screens of 480 x 640,
// against the plain copy of one screen picture that any frame costs at least.

#include "render/CopyBlender.h"
#include "render/RenderSurface.h"
#include "skin/TransitionAnimation.h"

#include <benchmark/benchmark.h>

namespace {

constexpr Size screen { 480, 640 };

// Each pixel is the base plus the low five bits of x ^ y, so neighbours differ. Both bases used
// below end in five zero bits, so adding 0 to 31 never carries into the higher bits.
void paint(RenderSurface& surface, Pixel base)
{
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x)
            surface.view()->at(x, y) = static_cast<Pixel>(base + ((x ^ y) & 0x1F));
    }
}

void frame(benchmark::State& state, const char16_t* kind, double progress)
{
    RenderSurface target(screen);
    RenderSurface old_picture(screen), new_picture(screen);
    paint(old_picture, 0x0020);
    paint(new_picture, 0xF820);
    auto animation = TransitionAnimation::create(kind);
    // Painting, creation and start stay outside the loop, so only draw is timed, at one fixed
    // progress.
    animation->start(&old_picture, 1, new_picture);
    animation->set_progress(progress);
    for (auto _ : state) {
        animation->draw(target, Point {});
        // Keeps the compiler from dropping the drawing because nobody reads its result.
        benchmark::DoNotOptimize(target.view()->at(0, 0));
    }
    // Counts pixels, 480 x 640 = 307200 per iteration, so the reported rate is pixels per second
    // and compares directly with plain_copy.
    state.SetItemsProcessed(state.iterations() * screen.width * screen.height);
}

void plain_copy(benchmark::State& state)
{
    RenderSurface target(screen);
    RenderSurface picture(screen);
    paint(picture, 0x0020);
    CopyBlender copy;
    for (auto _ : state) {
        // The same size and pixel count as in frame, but one straight blit.
        picture.blit(target, Point {}, copy);
        benchmark::DoNotOptimize(target.view()->at(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * screen.width * screen.height);
}

}

BENCHMARK(plain_copy);
BENCHMARK_CAPTURE(frame, scale, u"scale", 0.75);
BENCHMARK_CAPTURE(frame, pop, u"pop", 0.5);
BENCHMARK_CAPTURE(frame, right, u"right", 0.5);
BENCHMARK_CAPTURE(frame, bottom, u"bottom", 0.5);
BENCHMARK_CAPTURE(frame, flip_old_face, u"flip", 0.25);
BENCHMARK_CAPTURE(frame, flip_new_face, u"flip", 0.75);

BENCHMARK_MAIN();
