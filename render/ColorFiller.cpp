#include "render/ColorFiller.h"

#include <cstdint>
#include <cstddef>

#include "render/Cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
namespace {
// Two pixels in one word, written over pixel memory.
using PixelPair [[gnu::may_alias]] = uint32_t;
}

#if defined(WEATHER_X86)
#include <immintrin.h>

namespace {

// 32-byte stores, two cache lines per turn, from a 32-byte boundary; returns the first word
// not written.
[[gnu::target("avx2")]] PixelPair* fill_words_avx2(PixelPair* words, PixelPair* words_end, uint32_t pair)
{
    while ((reinterpret_cast<uintptr_t>(words) & 31) && words < words_end)
        *words++ = pair;
    const __m256i eight = _mm256_set1_epi32(static_cast<int>(pair));
    for (; words + 32 <= words_end; words += 32) {
        __m256i* line = reinterpret_cast<__m256i*>(words);
        _mm256_store_si256(line, eight);
        _mm256_store_si256(line + 1, eight);
        _mm256_store_si256(line + 2, eight);
        _mm256_store_si256(line + 3, eight);
    }
    for (; words + 8 <= words_end; words += 8)
        _mm256_store_si256(reinterpret_cast<__m256i*>(words), eight);
    return words;
}

}
#endif

void ColorFiller::span(Pixel* dst, Pixel* dst_end) const
{
    if (dst >= dst_end)
        return;
    if (reinterpret_cast<uintptr_t>(dst) & 2)
        *dst++ = m_pixel;
    if (dst < dst_end && (reinterpret_cast<uintptr_t>(dst_end) & 2))
        *--dst_end = m_pixel;
    // Between the ends both pointers sit on 4-byte boundaries: words that hold the pixel twice,
    // stored two cache lines per turn once the destination is 16-byte aligned, then 16 bytes
    // per turn, then the last few words one by one.
    const uint32_t pair = static_cast<uint32_t>(m_pixel) * 0x00010001u;
    PixelPair* words = reinterpret_cast<PixelPair*>(dst);
    PixelPair* const words_end = reinterpret_cast<PixelPair*>(dst_end);
#if defined(WEATHER_X86)
    if (cpu_has_avx2())
        words = fill_words_avx2(words, words_end, pair);
#endif
#if defined(__SSE2__)
    while ((reinterpret_cast<uintptr_t>(words) & 15) && words < words_end)
        *words++ = pair;
    const __m128i four = _mm_set1_epi32(static_cast<int>(pair));
    for (; words + 32 <= words_end; words += 32) {
        __m128i* line = reinterpret_cast<__m128i*>(words);
        _mm_store_si128(line, four);
        _mm_store_si128(line + 1, four);
        _mm_store_si128(line + 2, four);
        _mm_store_si128(line + 3, four);
        _mm_store_si128(line + 4, four);
        _mm_store_si128(line + 5, four);
        _mm_store_si128(line + 6, four);
        _mm_store_si128(line + 7, four);
    }
    for (; words + 4 <= words_end; words += 4)
        _mm_store_si128(reinterpret_cast<__m128i*>(words), four);
#endif
    for (; words < words_end; ++words)
        *words = pair;
}
