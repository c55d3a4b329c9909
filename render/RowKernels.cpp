#include "render/RowKernels.h"

#include "render/Cpu.h"

#include <cstdint>
#include <utility>

#if defined(WEATHER_X86)
#include <immintrin.h>
#endif

// The loops are written with the compiler's generic vectors, which become whatever the
// function they end up in may use: a template instantiated for 32-byte vectors and inlined
// into an AVX2 function is AVX2 code, and nothing of it is ever compiled on its own (every
// piece is always inlined), so no 32-byte vector crosses a call in the default ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

template<size_t Bytes>
struct Lanes {
    typedef Pixel V __attribute__((vector_size(Bytes)));
    typedef Pixel Half __attribute__((vector_size(Bytes / 2)));
    static constexpr size_t count = Bytes / sizeof(Pixel);

    [[gnu::always_inline]] static V load(const Pixel* p)
    {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static Half load_half(const Pixel* p)
    {
        Half v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static V load_aligned(const Pixel* p)
    {
        return *static_cast<const V*>(__builtin_assume_aligned(p, Bytes));
    }
    [[gnu::always_inline]] static void store(Pixel* p, V v) { __builtin_memcpy(p, &v, sizeof v); }
    [[gnu::always_inline]] static void store_aligned(Pixel* p, V v)
    {
        *static_cast<V*>(__builtin_assume_aligned(p, Bytes)) = v;
    }
    // How many pixels from p to the next vector boundary (0 when p is on one).
    [[gnu::always_inline]] static size_t to_boundary(const Pixel* p)
    {
        return ((Bytes - (reinterpret_cast<uintptr_t>(p) & (Bytes - 1))) & (Bytes - 1)) / sizeof(Pixel);
    }

    // Lanes from, from, from + 1, from + 1, ...: each pixel of a half of v twice.
    template<size_t From, size_t... I>
    [[gnu::always_inline]] static V twice(V v, std::index_sequence<I...>)
    {
        return __builtin_shufflevector(v, v, (From + I / 2)...);
    }
    [[gnu::always_inline]] static V doubled_low(V v) { return twice<0>(v, std::make_index_sequence<count>()); }
    [[gnu::always_inline]] static V doubled_high(V v) { return twice<count / 2>(v, std::make_index_sequence<count>()); }
    template<size_t... I>
    [[gnu::always_inline]] static V doubled(Half h, std::index_sequence<I...>)
    {
        return __builtin_shufflevector(h, h, (I / 2)...);
    }
    [[gnu::always_inline]] static V doubled(Half h) { return doubled(h, std::make_index_sequence<count>()); }
};

using Narrow = Lanes<16>;
using Wide = Lanes<32>;

// What becomes of a destination pixel: the source, or the source unless it is the key.
struct Copy {
    static constexpr bool reads_destination = false;
    static Pixel one(Pixel, Pixel s) { return s; }
    template<typename V>
    [[gnu::always_inline]] static V mix(V, V s)
    {
        return s;
    }
};

struct Key {
    static constexpr bool reads_destination = true;
    static Pixel one(Pixel d, Pixel s) { return s == KEY_COLOR ? d : s; }
    template<typename V>
    [[gnu::always_inline]] static V mix(V d, V s)
    {
        return s == KEY_COLOR ? d : s;
    }
};

enum class At { any, boundary };

// What the operation makes of a vector of source pixels at p, from the destination there.
template<typename L, typename Op, At at>
[[gnu::always_inline]] inline typename L::V mixed(const Pixel* p, typename L::V s)
{
    if constexpr (Op::reads_destination)
        return Op::mix(at == At::boundary ? L::load_aligned(p) : L::load(p), s);
    return s;
}

template<typename L, typename Op, At at>
[[gnu::always_inline]] inline void put(Pixel* p, typename L::V s)
{
    s = mixed<L, Op, at>(p, s);
    if constexpr (at == At::boundary)
        L::store_aligned(p, s);
    else
        L::store(p, s);
}

// Rows are about a kilobyte: too short for the C library's block-copy instructions, and its
// vector loop slows down badly when source and destination sit at the same offset within a
// page (which separately allocated frames do). The stores go to vector boundaries, four
// vectors (two cache lines when wide) per turn. The first and the last vector may overlap
// the aligned ones: a pixel written twice gets the same value, as both are worked out from
// the destination as it was. They are worked out before anything is stored and stored after
// the rest, so that no load of the destination reads pixels this row has just stored with
// another store (the load would wait for the store to reach the cache, which costs a short
// row more than all its blending). Needs count of at least one vector.
template<typename L, typename Op>
[[gnu::always_inline]] inline void straight(Pixel* dst, const Pixel* src, size_t count)
{
    constexpr size_t n = L::count;
    const auto head = mixed<L, Op, At::any>(dst, L::load(src));
    const auto tail = mixed<L, Op, At::any>(dst + count - n, L::load(src + count - n));
    size_t i = L::to_boundary(dst);
    for (; i + 4 * n <= count; i += 4 * n) {
        if constexpr (Op::reads_destination) {
            // A blend waits on two rows coming in from memory, not one: asking for both
            // cache lines two kilobytes ahead keeps them arriving (a prefetch past the end of
            // a buffer does nothing).
            for (size_t line = 0; line < 4 * n; line += 32) {
                __builtin_prefetch(dst + i + 1024 + line, 1);
                __builtin_prefetch(src + i + 1024 + line, 0);
            }
        }
        auto s0 = L::load(src + i), s1 = L::load(src + i + n);
        auto s2 = L::load(src + i + 2 * n), s3 = L::load(src + i + 3 * n);
        put<L, Op, At::boundary>(dst + i, s0);
        put<L, Op, At::boundary>(dst + i + n, s1);
        put<L, Op, At::boundary>(dst + i + 2 * n, s2);
        put<L, Op, At::boundary>(dst + i + 3 * n, s3);
    }
    for (; i + n <= count; i += n)
        put<L, Op, At::boundary>(dst + i, L::load(src + i));
    L::store(dst + count - n, tail);
    L::store(dst, head);
}

// Each source pixel widened to two lanes: a vector of source gives two of destination.
template<typename L, typename Op>
[[gnu::always_inline]] inline void doubled(Pixel* dst, const Pixel* src, size_t count)
{
    constexpr size_t n = L::count;
    size_t i = 0;
    for (; i + 2 * n <= count; i += 2 * n) {
        auto s = L::load(src + i / 2);
        put<L, Op, At::any>(dst + i, L::doubled_low(s));
        put<L, Op, At::any>(dst + i + n, L::doubled_high(s));
    }
    if (i + n <= count) {
        put<L, Op, At::any>(dst + i, L::doubled(L::load_half(src + i / 2)));
        i += n;
    }
    for (; i < count; ++i)
        dst[i] = Op::one(dst[i], src[i / 2]);
}

template<typename Op>
void narrow_straight(Pixel* dst, const Pixel* src, size_t count)
{
    if (count < Narrow::count) {
        for (size_t i = 0; i < count; ++i)
            dst[i] = Op::one(dst[i], src[i]);
        return;
    }
    straight<Narrow, Op>(dst, src, count);
}

template<typename Op>
void narrow_doubled(Pixel* dst, const Pixel* src, size_t count)
{
    doubled<Narrow, Op>(dst, src, count);
}

// Eight pixels picked one by one into a vector, each index computed from the first so that
// the loads do not wait on one another, and stored at once.
template<size_t... I>
[[gnu::always_inline]] inline Narrow::V picked(const Pixel* src_row, int fx, int step, std::index_sequence<I...>)
{
    return Narrow::V { src_row[(fx + static_cast<int>(I) * step) >> 10]... };
}

void narrow_scaled(Pixel* dst, const Pixel* src_row, size_t count, int fx, int step)
{
    size_t i = 0;
    for (; i + Narrow::count <= count; i += Narrow::count, fx += static_cast<int>(Narrow::count) * step)
        Narrow::store(dst + i, picked(src_row, fx, step, std::make_index_sequence<Narrow::count>()));
    for (; i < count; ++i, fx += step)
        dst[i] = src_row[fx >> 10];
}

constexpr RowKernels narrow_set { narrow_straight<Copy>, narrow_straight<Key>, narrow_doubled<Copy>,
    narrow_doubled<Key>, narrow_scaled };

#if defined(WEATHER_X86)
// Rows shorter than a wide vector go the narrow way.
template<typename Op>
[[gnu::target("avx2")]] void wide_straight(Pixel* dst, const Pixel* src, size_t count)
{
    if (count < Wide::count) {
        narrow_straight<Op>(dst, src, count);
        return;
    }
    straight<Wide, Op>(dst, src, count);
}

template<typename Op>
[[gnu::target("avx2")]] void wide_doubled(Pixel* dst, const Pixel* src, size_t count)
{
    doubled<Wide, Op>(dst, src, count);
}

// In an enlargement (a step of at most one pixel) eight destination pixels take their pixels
// from the eight source pixels that start at the first one's: one load of those eight and a
// byte shuffle put each in its place. Lane k takes source pixel (f + k step) >> 10, which is
// the first one's, f >> 10, plus ((f & 1023) + k step) >> 10: at most 7, and the sum fits 16
// bits. The load may read up to seven pixels past the last one a lane takes, so the vectors
// stop where it would pass the last source pixel of the row; the rest go one by one.
[[gnu::target("avx2")]] void wide_scaled(Pixel* dst, const Pixel* src_row, size_t count, int fx, int step)
{
    if (step > 1024 || step <= 0 || fx < 0 || count < 16) {
        narrow_scaled(dst, src_row, count, fx, step);
        return;
    }
    const int last = (fx + static_cast<int>(count - 1) * step) >> 10;
    const __m128i along = _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(static_cast<short>(step)));
    // Byte 2 r and 2 r + 1 of the loaded pixels for a lane that takes pixel r.
    const __m128i byte_pair = _mm_set1_epi16(0x0202), high_byte = _mm_set1_epi16(0x0100);
    size_t i = 0;
    // Sixteen at a time: the two halves of a 32-byte vector, each from its own load.
    const __m256i along2 = _mm256_broadcastsi128_si256(along);
    const __m256i byte_pair2 = _mm256_set1_epi16(0x0202), high_byte2 = _mm256_set1_epi16(0x0100);
    // Word 0 of each 32-bit lane into every lane of the low half, word 1 into the high half.
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3,
        2, 3, 2, 3);
    for (; i + 16 <= count && ((fx + 8 * step) >> 10) + 7 <= last; i += 16, fx += 16 * step) {
        const int second = fx + 8 * step;
        const __m256i fractions = _mm256_shuffle_epi8(
            _mm256_set1_epi32(static_cast<int>(static_cast<unsigned>(fx & 1023) | static_cast<unsigned>(second & 1023) << 16)), spread);
        const __m256i from = _mm256_srli_epi16(_mm256_add_epi16(fractions, along2), 10);
        const __m256i bytes = _mm256_add_epi16(_mm256_mullo_epi16(from, byte_pair2), high_byte2);
        const __m256i pixels = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src_row + (fx >> 10)))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src_row + (second >> 10))), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_shuffle_epi8(pixels, bytes));
    }
    for (; i + 8 <= count && (fx >> 10) + 7 <= last; i += 8, fx += 8 * step) {
        const __m128i from = _mm_srli_epi16(_mm_add_epi16(_mm_set1_epi16(static_cast<short>(fx & 1023)), along), 10);
        const __m128i bytes = _mm_add_epi16(_mm_mullo_epi16(from, byte_pair), high_byte);
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src_row + (fx >> 10)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_shuffle_epi8(pixels, bytes));
    }
    for (; i < count; ++i, fx += step)
        dst[i] = src_row[fx >> 10];
}

// The key row with 64-byte masked stores: a store writes only the lanes whose source pixel
// is not the key, so the destination is never read and the row costs what a copy of it costs.
// The last part of a row is loaded and stored under a mask of the pixels left, and a masked
// load does not touch the memory of the lanes it leaves out.
[[gnu::target("avx512f,avx512bw")]] void masked_key(Pixel* dst, const Pixel* src, size_t count)
{
    const __m512i key = _mm512_set1_epi16(static_cast<short>(KEY_COLOR));
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m512i s = _mm512_loadu_si512(src + i);
        _mm512_mask_storeu_epi16(dst + i, _mm512_cmpneq_epi16_mask(s, key), s);
    }
    if (i < count) {
        const __mmask32 left = static_cast<__mmask32>((uint64_t(1) << (count - i)) - 1);
        const __m512i s = _mm512_maskz_loadu_epi16(left, src + i);
        _mm512_mask_storeu_epi16(dst + i, _mm512_mask_cmpneq_epi16_mask(left, s, key), s);
    }
}

constexpr RowKernels wide_set { wide_straight<Copy>, wide_straight<Key>, wide_doubled<Copy>, wide_doubled<Key>,
    wide_scaled };
constexpr RowKernels masked_set { wide_straight<Copy>, masked_key, wide_doubled<Copy>, wide_doubled<Key>, wide_scaled };
#endif

}

const RowKernels& narrow_row_kernels() { return narrow_set; }

const RowKernels* wide_row_kernels()
{
#if defined(WEATHER_X86)
    if (cpu_has_avx2())
        return &wide_set;
#endif
    return nullptr;
}

const RowKernels* masked_row_kernels()
{
#if defined(WEATHER_X86)
    if (cpu_has_avx2() && cpu_has_avx512bw())
        return &masked_set;
#endif
    return nullptr;
}

const RowKernels& row_kernels()
{
    static const RowKernels& chosen = masked_row_kernels() ? *masked_row_kernels()
        : wide_row_kernels()                               ? *wide_row_kernels()
                                                           : narrow_row_kernels();
    return chosen;
}
