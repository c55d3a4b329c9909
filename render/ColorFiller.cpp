#include "render/ColorFiller.h"

#include <cstdint>
#include <cstring>

void ColorFiller::span(Pixel* dst, Pixel* dst_end) const
{
    if (dst >= dst_end)
        return;
    if (reinterpret_cast<uintptr_t>(dst) & 2)
        *dst++ = m_pixel;
    if (dst < dst_end && (reinterpret_cast<uintptr_t>(dst_end) & 2))
        *--dst_end = m_pixel;
    // Between the ends both pointers sit on 4-byte boundaries; memcpy of a word is the
    // aliasing-safe way to store one and compiles to a single store.
    uint32_t pair = static_cast<uint32_t>(m_pixel) * 0x00010001u;
    for (; dst < dst_end; dst += 2)
        std::memcpy(dst, &pair, 4);
}
