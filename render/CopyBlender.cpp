#include "render/CopyBlender.h"

#include <cstring>

void CopyBlender::span(Pixel* dst, Pixel* dst_end, const Pixel* src, int, int) const
{
    if (dst_end > dst)
        std::memmove(dst, src, static_cast<size_t>(dst_end - dst) * sizeof(Pixel));
}
