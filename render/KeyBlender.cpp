#include "render/KeyBlender.h"

#include "render/RowKernels.h"

#include <algorithm>
#include <cstring>
#include <vector>

void KeyBlender::span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const
{
    const ptrdiff_t count = dst_end - dst;
    // Separate rows only: a row blitted onto itself goes pixel by pixel, reading what it wrote.
    if (count > 0 && separate(dst, count, src, count)) {
        row_kernels().key(dst, src, static_cast<size_t>(count));
        return;
    }
    BlenderOf<KeyBlender>::span(dst, dst_end, src, src_x, src_y);
}

void KeyBlender::span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const
{
    if (clamp_shift(shift) == 1 && count > 0 && start >= 0) {
        const Pixel* src = src_row + (start >> 1);
        // The source extent is an upper bound that allows for an odd start: start 1 with count 4
        // reads columns 0, 1, 1, 2, which is three pixels, and (4 + 1) / 2 + 1 = 3.
        if (separate(dst, count, src, (static_cast<ptrdiff_t>(count) + 1) / 2 + 1)) {
            // An odd start falls on the second copy of a source pixel; drawing it alone lets the
            // kernel begin on a whole pair.
            if (start & 1) {
                *dst = op(*dst, *src);
                ++dst;
                ++src;
                --count;
            }
            row_kernels().key_doubled(dst, src, static_cast<size_t>(count));
            return;
        }
    }
    BlenderOf<KeyBlender>::span_shifted(dst, src_row, start, count, shift, src_y);
}

void KeyBlender::span_wrapped(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int wrap_from,
    int wrap_to, int src_y) const
{
    // At the picture's own scale, with four tiles or more: the source pixels of the whole run
    // are laid out in a row of their own first (the run up to the wrap point, one tile, then
    // the tiles copied onto themselves in doubling blocks), and the key goes over that row in
    // one pass. Tile by tile, the calls cost more than the pixels: a 32-pixel tile is one
    // vector. The row is a copy, so the run may overlap its source.
    const int tile = wrap_to - wrap_from;
    if (clamp_shift(shift) == 0 && tile > 0 && wrap_from >= 0 && start >= wrap_from && start < wrap_to
        && count >= 4 * tile) {
        // Only the user-interface thread draws.
        static std::vector<Pixel> row;
        if (row.size() < static_cast<size_t>(count))
            row.resize(static_cast<size_t>(count));
        Pixel* laid = row.data();
        const int first = wrap_to - start;
        std::memcpy(laid, src_row + start, static_cast<size_t>(first) * sizeof(Pixel));
        std::memcpy(laid + first, src_row + wrap_from, static_cast<size_t>(tile) * sizeof(Pixel));
        // [first, filled) holds whole tiles, so a copy of it to its end keeps the pattern.
        for (int filled = first + tile; filled < count;) {
            const int n = std::min(filled - first, count - filled);
            std::memcpy(laid + filled, laid + first, static_cast<size_t>(n) * sizeof(Pixel));
            filled += n;
        }
        row_kernels().key(dst, laid, static_cast<size_t>(count));
        return;
    }
    BlenderOf<KeyBlender>::span_wrapped(dst, src_row, start, count, shift, wrap_from, wrap_to, src_y);
}
