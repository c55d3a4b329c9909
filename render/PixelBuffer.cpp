/*
 * Creates and frees pixel blocks. Both factories go through allocate, which returns null on
 * failure and marks the buffer as owner; the public constructor leaves that mark false, so the
 * destructor frees only blocks allocated here.
 */
#include "render/PixelBuffer.h"

#include <cstdlib>
#include <new>

std::unique_ptr<PixelBuffer> PixelBuffer::create(int width, int height) { return allocate(width, height, false); }

std::unique_ptr<PixelBuffer> PixelBuffer::create_cleared(int width, int height) { return allocate(width, height, true); }

std::unique_ptr<PixelBuffer> PixelBuffer::allocate(int width, int height, bool cleared)
{
    // The width limit keeps the pitch, computed in int, from overflowing: 1 << 28 pixels give 1 <<
    // 29 bytes.
    if (width < 0 || height < 0 || width > (1 << 28))
        return nullptr;
    int pitch = pitch_for(width);
    // Widened before multiplying, since pitch times height can exceed an int. Three pixels need 6
    // bytes, so their pitch is 8.
    size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
    // A zero-sized request still yields a distinct block, so an empty buffer is a real buffer.
    void* pixels = cleared ? std::calloc(bytes ? bytes : 4, 1) : std::malloc(bytes ? bytes : 4);
    if (!pixels)
        return nullptr;
    std::unique_ptr<PixelBuffer> buffer(new (std::nothrow) PixelBuffer);
    // No buffer owns the block yet, so it must be freed by hand here.
    if (!buffer) {
        std::free(pixels);
        return nullptr;
    }
    buffer->m_width = width;
    buffer->m_height = height;
    buffer->m_pitch = pitch;
    buffer->m_pixels = static_cast<Pixel*>(pixels);
    buffer->m_owns_pixels = true;
    return buffer;
}

PixelBuffer::PixelBuffer(Pixel* pixels, int width, int height, int pitch)
    : m_width(width)
    , m_height(height)
    , m_pitch(pitch)
    , m_pixels(pixels)
{
}

PixelBuffer::~PixelBuffer()
{
    if (m_owns_pixels)
        std::free(m_pixels);
}
