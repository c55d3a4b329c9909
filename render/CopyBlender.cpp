#include "render/CopyBlender.h"

#include "render/Cpu.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(WEATHER_X86)
#include <immintrin.h>
#endif

namespace {

#if defined(WEATHER_X86)
// The same copy with 32-byte stores, two cache lines per turn.
[[gnu::target("avx2")]] void copy_row_avx2(Pixel* dst, const Pixel* src, size_t count)
{
    while ((reinterpret_cast<uintptr_t>(dst) & 31) && count) {
        *dst++ = *src++;
        --count;
    }
    size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m256i* s = reinterpret_cast<const __m256i*>(src + i);
        __m256i* d = reinterpret_cast<__m256i*>(dst + i);
        __m256i x0 = _mm256_loadu_si256(s), x1 = _mm256_loadu_si256(s + 1);
        __m256i x2 = _mm256_loadu_si256(s + 2), x3 = _mm256_loadu_si256(s + 3);
        _mm256_store_si256(d, x0);
        _mm256_store_si256(d + 1, x1);
        _mm256_store_si256(d + 2, x2);
        _mm256_store_si256(d + 3, x3);
    }
    for (; i + 16 <= count; i += 16)
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
    if (i < count)
        std::memcpy(dst + i, src + i, (count - i) * sizeof(Pixel));
}
#endif

// Copies a row that does not overlap its source. Rows are about a kilobyte: too short for the
// C library's block-copy instructions, and its vector loop slows down badly when source and
// destination sit at the same offset within a page (which separately allocated frames do).
// Aligning the stores and moving a cache line per turn keeps the copy at the speed of one big
// memcpy of the frame.
void copy_row(Pixel* dst, const Pixel* src, size_t count)
{
#if defined(WEATHER_X86)
    if (cpu_has_avx2()) {
        copy_row_avx2(dst, src, count);
        return;
    }
#endif
#if defined(__SSE2__)
    while ((reinterpret_cast<uintptr_t>(dst) & 15) && count) {
        *dst++ = *src++;
        --count;
    }
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m128i* s = reinterpret_cast<const __m128i*>(src + i);
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        __m128i x0 = _mm_loadu_si128(s), x1 = _mm_loadu_si128(s + 1);
        __m128i x2 = _mm_loadu_si128(s + 2), x3 = _mm_loadu_si128(s + 3);
        _mm_store_si128(d, x0);
        _mm_store_si128(d + 1, x1);
        _mm_store_si128(d + 2, x2);
        _mm_store_si128(d + 3, x3);
    }
    if (i < count)
        std::memcpy(dst + i, src + i, (count - i) * sizeof(Pixel));
#else
    std::memcpy(dst, src, count * sizeof(Pixel));
#endif
}

}

void CopyBlender::span(Pixel* dst, Pixel* dst_end, const Pixel* src, int, int) const
{
    if (dst_end <= dst)
        return;
    const size_t count = static_cast<size_t>(dst_end - dst);
    // A surface blitted onto itself may overlap its own rows.
    if (src < dst_end && dst < src + count)
        std::memmove(dst, src, count * sizeof(Pixel));
    else if (count >= 32768)
        // A block of many rows at once (a whole frame) is what the C library's block copy is
        // made for.
        std::memcpy(dst, src, count * sizeof(Pixel));
    else
        copy_row(dst, src, count);
}

void CopyBlender::span_scaled(Pixel* dst, Pixel* dst_end, const Pixel* src_row, int fx, int step, int src_y) const
{
#if defined(__SSE2__)
    if (step != 512) {
        const ptrdiff_t count = dst_end - dst;
        ptrdiff_t i = 0;
        for (; i + 8 <= count; i += 8, fx += 8 * step) {
            __m128i v = _mm_cvtsi32_si128(src_row[fx >> 10]);
            v = _mm_insert_epi16(v, src_row[(fx + step) >> 10], 1);
            v = _mm_insert_epi16(v, src_row[(fx + 2 * step) >> 10], 2);
            v = _mm_insert_epi16(v, src_row[(fx + 3 * step) >> 10], 3);
            v = _mm_insert_epi16(v, src_row[(fx + 4 * step) >> 10], 4);
            v = _mm_insert_epi16(v, src_row[(fx + 5 * step) >> 10], 5);
            v = _mm_insert_epi16(v, src_row[(fx + 6 * step) >> 10], 6);
            v = _mm_insert_epi16(v, src_row[(fx + 7 * step) >> 10], 7);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
        }
        for (; i < count; ++i, fx += step)
            dst[i] = src_row[fx >> 10];
        return;
    }
#endif
    BlenderOf<CopyBlender>::span_scaled(dst, dst_end, src_row, fx, step, src_y);
}
