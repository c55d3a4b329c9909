#include "render/RowKernels.h"
#include "tests/render/RenderTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Kernel {
    std::string name;
    void (*run)(Pixel*, const Pixel*, size_t);
    // Whether the destination pixel reads source pixel i / 2 rather than i.
    bool doubled;
    bool keyed;
};

std::vector<Kernel> kernels_of(const std::string& set, const RowKernels& k)
{
    return { { set + " copy", k.copy, false, false }, { set + " key", k.key, false, true },
        { set + " copy doubled", k.copy_doubled, true, false }, { set + " key doubled", k.key_doubled, true, true } };
}

// Every kernel of every set this processor runs: the narrow ones always, the wide ones where
// the processor has AVX2 (elsewhere the test says so), the masked key where it has AVX-512BW.
std::vector<Kernel> all_kernels()
{
    std::vector<Kernel> all = kernels_of("narrow", narrow_row_kernels());
    if (const RowKernels* wide = wide_row_kernels()) {
        std::vector<Kernel> more = kernels_of("wide", *wide);
        all.insert(all.end(), more.begin(), more.end());
    }
    if (const RowKernels* masked = masked_row_kernels())
        all.push_back({ "masked key", masked->key, false, true });
    return all;
}

// A source with key pixels alone, in runs longer than a vector, and none for a stretch, so
// that vectors with no key, some keys and only keys all occur.
std::vector<Pixel> keyed_source(std::mt19937& random, size_t count)
{
    std::vector<Pixel> pixels = random_pixels(random, count);
    for (size_t i = 40; i < 80 && i < count; ++i)
        pixels[i] = KEY_COLOR;
    for (size_t i = 100; i < 150 && i < count; ++i)
        if (pixels[i] == KEY_COLOR)
            pixels[i] = 0;
    for (size_t i = 160; i < count; i += 3)
        pixels[i] = KEY_COLOR;
    return pixels;
}

}

// The kernels step by vectors from the first vector boundary of the destination, with an
// overlapping first and last vector; each must give the pixel-by-pixel rule at every length,
// destination and source alignment and key position, and touch nothing outside the row.
TEST(RowKernels, EveryKernelGivesThePixelsOfItsRuleAtEveryLengthAndAlignment)
{
    if (!wide_row_kernels())
        GTEST_LOG_(INFO) << "no AVX2 here: only the narrow kernels are checked";
    std::mt19937 random(16);
    constexpr size_t room = 512;
    const std::vector<Pixel> source_pixels = keyed_source(random, room);
    std::vector<Pixel> background(room);
    for (Pixel& p : background)
        p = static_cast<Pixel>(random());
    // 64-byte aligned rows, so that an offset of k pixels is an alignment of 2k bytes.
    alignas(64) Pixel dest[room];
    alignas(64) Pixel source[room];
    std::copy(source_pixels.begin(), source_pixels.end(), source);

    for (const Kernel& kernel : all_kernels()) {
        SCOPED_TRACE(kernel.name);
        for (size_t offset = 0; offset < 32; ++offset)
            for (size_t source_offset : { size_t(0), size_t(1), size_t(5) })
                for (size_t count = 0; count <= 300; count += count < 140 ? 1 : 37) {
                    std::copy(background.begin(), background.end(), dest);
                    kernel.run(dest + offset, source + source_offset, count);
                    // The row and two wide vectors past it, where a stray store would land.
                    for (size_t i = 0; i < std::min(room, offset + count + 64); ++i) {
                        Pixel want = background[i];
                        if (i >= offset && i < offset + count) {
                            const size_t k = i - offset;
                            const Pixel s = source[source_offset + (kernel.doubled ? k / 2 : k)];
                            if (!kernel.keyed || s != KEY_COLOR)
                                want = s;
                        }
                        if (dest[i] != want)
                            FAIL() << "offset " << offset << " source offset " << source_offset << " count " << count
                                   << " pixel " << i << ": " << dest[i] << " instead of " << want;
                    }
                }
    }
}

// A stretched row reads each destination pixel's source pixel alone, and no further along
// the source row than the last of them: the source here ends right there, so that a read past
// it is caught by the sanitizer build.
TEST(RowKernels, StretchedRowsPickTheirSourcePixelsAndReadNoFurther)
{
    std::vector<std::pair<std::string, const RowKernels*>> sets { { "narrow", &narrow_row_kernels() } };
    if (const RowKernels* wide = wide_row_kernels())
        sets.push_back({ "wide", wide });
    std::mt19937 random(1616);
    const std::vector<Pixel> pixels = random_pixels(random, 2048);
    std::vector<Pixel> background(256);
    for (Pixel& p : background)
        p = static_cast<Pixel>(random());
    for (const auto& [name, set] : sets) {
        SCOPED_TRACE(name);
        for (int step : { 1, 100, 341, 511, 512, 682, 683, 1000, 1023, 1024, 1025, 1536, 3000 })
            for (int fx : { 0, 1, 511, 1023, 5000 })
                for (size_t offset : { size_t(0), size_t(3) })
                    for (size_t count = 0; count <= 140; count += count < 40 ? 1 : 7) {
                        const size_t last = count ? static_cast<size_t>((fx + static_cast<int>(count - 1) * step) >> 10) : 0;
                        const std::vector<Pixel> source(pixels.begin(), pixels.begin() + static_cast<ptrdiff_t>(last) + 1);
                        std::vector<Pixel> dest = background;
                        set->copy_scaled(dest.data() + offset, source.data(), count, fx, step);
                        for (size_t i = 0; i < dest.size(); ++i) {
                            const bool inside = i >= offset && i < offset + count;
                            const Pixel want = inside ? source[static_cast<size_t>((fx + static_cast<int>(i - offset) * step) >> 10)]
                                                      : background[i];
                            if (dest[i] != want)
                                FAIL() << "step " << step << " fx " << fx << " offset " << offset << " count " << count
                                       << " pixel " << i << ": " << dest[i] << " instead of " << want;
                        }
                    }
    }
}
