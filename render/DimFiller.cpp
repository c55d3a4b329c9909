/*
 * Dims pixels in place with a separate shift-and-mask formula for each index from 0 to 16. Each
 * formula is compiled into its own span loop, and the constructor clamps the index and picks that
 * loop from a table, so span() makes one indirect call and nothing is chosen per pixel. A loop
 * must rewrite each pixel exactly once, since a second pass would dim it again.
 */
#include "render/DimFiller.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// The formula of one index, for one pixel (T = uint16_t in a wider int) or two pixels packed in
// a 32-bit word. m1, m2, m3, m4 keep what remains of each channel after a shift by 4, 3, 2, 1.
template<int Index, typename T>
inline T dim(T p)
{
    constexpr T pair = sizeof(T) == 4 ? T(0x00010001u) : T(1);
    constexpr T m1 = T(0x0861u * pair);
    constexpr T m2 = T(0x18E3u * pair);
    constexpr T m3 = T(0x39E7u * pair);
    constexpr T m4 = T(0x7BEFu * pair);
    // The round-up after the truncating shifts is the sixteenth mask added as a number: 1 to
    // red and blue, 3 to green.
    constexpr T one = m1;
    // A subtracted share is never larger than the value it is taken from, and no sum passes a
    // channel's maximum, so no borrow or carry reaches the next channel or pixel. White, 0xFFFF,
    // at index 12 loses 0x39E7 and becomes 0xC618: red 24, green 48, blue 24.
    if constexpr (Index == 0)
        return T(0);
    else if constexpr (Index == 1)
        return T((p >> 4) & m1);
    else if constexpr (Index == 2)
        return T((p >> 3) & m2);
    else if constexpr (Index == 3)
        return T(((p >> 2) & m3) - ((p >> 4) & m1));
    else if constexpr (Index == 4)
        return T((p >> 2) & m3);
    else if constexpr (Index == 5)
        return T(((p >> 2) & m3) + ((p >> 4) & m1) + one);
    else if constexpr (Index == 6)
        return T(((p >> 1) & m4) - ((p >> 3) & m2));
    else if constexpr (Index == 7)
        return T(((p >> 1) & m4) - ((p >> 4) & m1));
    else if constexpr (Index == 8)
        return T((p >> 1) & m4);
    else if constexpr (Index == 9)
        return T(((p >> 1) & m4) + ((p >> 4) & m1) + one);
    else if constexpr (Index == 10)
        return T(((p >> 1) & m4) + ((p >> 3) & m2) + one);
    else if constexpr (Index == 11)
        return T(((p >> 1) & m4) + ((p >> 3) & m2) + ((p >> 4) & m1) + one);
    else if constexpr (Index == 12)
        return T(p - ((p >> 2) & m3));
    else if constexpr (Index == 13)
        return T(p - ((p >> 2) & m3) + ((p >> 4) & m1));
    else if constexpr (Index == 14)
        return T(p - ((p >> 3) & m2));
    else if constexpr (Index == 15)
        return T(p - ((p >> 4) & m1));
    else
        return p;
}

template<int Index>
void dim_span(Pixel* dst, Pixel* dst_end)
{
    if constexpr (Index == 16) {
        (void)dst;
        (void)dst_end;
        return;
    } else {
        if (dst >= dst_end)
            return;
        // For six pixels from address 0x1002 to 0x100E, the first and the last are done alone and
        // the four between as two aligned words.
        if (reinterpret_cast<uintptr_t>(dst) & 2) {
            *dst = static_cast<Pixel>(dim<Index, uint32_t>(*dst));
            ++dst;
        }
        if (dst < dst_end && (reinterpret_cast<uintptr_t>(dst_end) & 2)) {
            --dst_end;
            *dst_end = static_cast<Pixel>(dim<Index, uint32_t>(*dst_end));
        }
        using PixelPair [[gnu::may_alias]] = uint32_t;
        PixelPair* words = reinterpret_cast<PixelPair*>(dst);
        const ptrdiff_t count = (dst_end - dst) / 2;
        for (ptrdiff_t i = 0; i < count; ++i)
            words[i] = dim<Index, uint32_t>(words[i]);
    }
}

template<size_t... I>
constexpr auto make_span_table(std::index_sequence<I...>)
{
    return std::array<void (*)(Pixel*, Pixel*), sizeof...(I)> { &dim_span<int(I)>... };
}

}

namespace {
constexpr auto span_table = make_span_table(std::make_index_sequence<17>());
}

int DimFiller::index_for_level(int level)
{
    // Level 100 gives 108 / 16 = 6, level 247 gives 15 and level 248 gives 16.
    int index = (level + 8) / 16;
    return index < 0 ? 0 : (index > 16 ? 16 : index);
}

// m_span is looked up with the clamped m_index, so m_index must stay declared before it.
DimFiller::DimFiller(int index)
    : m_index(index < 0 ? 0 : (index > 16 ? 16 : index))
    , m_span(span_table[m_index])
{
}

void DimFiller::span(Pixel* dst, Pixel* dst_end) const { m_span(dst, dst_end); }

std::unique_ptr<Filler> dim_filler(int level) { return std::make_unique<DimFiller>(DimFiller::index_for_level(level)); }
