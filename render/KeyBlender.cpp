#include "render/KeyBlender.h"

#include "render/Cpu.h"

#if defined(WEATHER_X86)
#include <immintrin.h>
#endif

namespace {

#if defined(WEATHER_X86)
// The key compare on sixteen lanes; returns how many pixels it did (a multiple of 16).
[[gnu::target("avx2")]] ptrdiff_t key_span_avx2(Pixel* dst, const Pixel* src, ptrdiff_t count)
{
    const __m256i key = _mm256_set1_epi16(static_cast<short>(KEY_COLOR));
    ptrdiff_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i empty = _mm256_cmpeq_epi16(s, key);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(s, d, empty));
    }
    return i;
}
#endif

}

void KeyBlender::span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const
{
#if defined(WEATHER_X86)
    const ptrdiff_t count = dst_end - dst;
    // Separate rows only, as in the eight-lane form; the rest of the row goes that way.
    if (count >= 16 && cpu_has_avx2() && (src + count <= dst || dst + count <= src)) {
        const ptrdiff_t done = key_span_avx2(dst, src, count);
        dst += done;
        src += done;
        src_x += static_cast<int>(done);
    }
#endif
    BlenderOf<KeyBlender>::span(dst, dst_end, src, src_x, src_y);
}
