#pragma once
// A block of RGB565 pixels. Rows run top to bottom and each starts on a 4-byte boundary, so
// fillers can write two pixels per 32-bit word.

#include "render/Color.h"
#include "render/Geometry.h"

#include <cstdint>
#include <memory>

class PixelBuffer {
public:
    // The pitch of a row of `width` pixels: width x 2 bytes rounded up to a multiple of 4.
    static constexpr int pitch_for(int width) { return (width * 2 + 3) & ~3; }

    // Allocates pitch x height bytes (contents undefined). Returns none for a negative size or
    // when the allocation fails.
    static std::unique_ptr<PixelBuffer> create(int width, int height);
    // As create, with every pixel 0 (black). Large blocks come straight from zeroed pages, so
    // the clearing costs nothing until a row is used.
    static std::unique_ptr<PixelBuffer> create_cleared(int width, int height);

    // A buffer over pixels that someone else owns (a display's back buffer, a texture lock).
    PixelBuffer(Pixel* pixels, int width, int height, int pitch);
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    Size size() const { return { m_width, m_height }; }
    int pitch() const { return m_pitch; }

    Pixel* row(int y) { return reinterpret_cast<Pixel*>(reinterpret_cast<uint8_t*>(m_pixels) + static_cast<intptr_t>(m_pitch) * y); }
    const Pixel* row(int y) const { return const_cast<PixelBuffer*>(this)->row(y); }
    Pixel& at(int x, int y) { return row(y)[x]; }
    Pixel at(int x, int y) const { return row(y)[x]; }

private:
    PixelBuffer() = default;
    static std::unique_ptr<PixelBuffer> allocate(int width, int height, bool cleared);

    int m_width { 0 };
    int m_height { 0 };
    int m_pitch { 0 };
    Pixel* m_pixels { nullptr };
    bool m_owns_pixels { false };
};
