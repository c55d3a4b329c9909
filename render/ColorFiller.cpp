#include "render/ColorFiller.h"

#include <cstdint>
#include <cstddef>
#include <cwchar>

void ColorFiller::span(Pixel* dst, Pixel* dst_end) const
{
    if (dst >= dst_end)
        return;
    if (reinterpret_cast<uintptr_t>(dst) & 2)
        *dst++ = m_pixel;
    if (dst < dst_end && (reinterpret_cast<uintptr_t>(dst_end) & 2))
        *--dst_end = m_pixel;
    // Between the ends both pointers sit on 4-byte boundaries: words that hold the pixel twice.
    // wchar_t is a 32-bit unit here, so the C library's tuned wide fill stores them.
    static_assert(sizeof(wchar_t) == 4);
    const uint32_t pair = static_cast<uint32_t>(m_pixel) * 0x00010001u;
    std::wmemset(reinterpret_cast<wchar_t*>(dst), static_cast<wchar_t>(pair), static_cast<size_t>(dst_end - dst) / 2);
}
