#pragma once
// Shared pieces of the rendering tests: seeded pixel scenes, the log as text, the pinned test
// faces and golden images.

#include "render/PixelBuffer.h"
#include "render/RenderSurface.h"
#include "tests/support/TestFolders.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Random pixels with a fair share of KEY_COLOR and of equal source and destination values, so
// that every branch of a combine function is taken.
inline std::vector<Pixel> random_pixels(std::mt19937& random, size_t count)
{
    std::vector<Pixel> pixels(count);
    for (Pixel& p : pixels) {
        uint32_t pick = random() % 16;
        p = pick == 0 ? KEY_COLOR : static_cast<Pixel>(random());
    }
    return pixels;
}

inline std::unique_ptr<PixelBuffer> random_buffer(std::mt19937& random, int width, int height)
{
    auto buffer = PixelBuffer::create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            buffer->at(x, y) = static_cast<Pixel>(random());
    return buffer;
}

// Sets every pixel of the surface's view to `value`, written directly so that no filler under
// test takes part.
inline void paint(RenderSurface& surface, Pixel value)
{
    PixelBuffer& view = *surface.view();
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            view.at(x, y) = value;
}

// Every pixel encodes its own position: (x, y) -> y * 256 + x for buffers up to 256 wide.
inline std::unique_ptr<PixelBuffer> position_buffer(int width, int height)
{
    auto buffer = PixelBuffer::create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            buffer->at(x, y) = static_cast<Pixel>(y * 256 + x);
    return buffer;
}

// The log file of the test's program as UTF-8 (the log is UTF-16 with a byte-order mark).
std::string log_text(const TestFolders& folders);
// Switches the log on for the test's registry.
void enable_log();

// Points the font engine at DejaVu Sans alone (regular, bold, oblique, bold oblique), so that
// the tests never depend on the fonts of the machine.
void pin_test_fonts();

// Compares `buffer` exactly with tests/golden/render/<name>.png. With WEATHER_UPDATE_GOLDEN=1
// the golden is written instead; on a mismatch <name>_err.png is written beside it. Returns an
// empty string on success, else what went wrong.
std::string check_golden(const std::string& name, const PixelBuffer& buffer);
