#pragma once
// The row loops of the copy and key blenders: a straight row and a doubled row (each source
// pixel twice, for pictures on a dense display), written once over the width of a vector and
// built twice, with 16-byte vectors that every x86-64 (and any other target) has and with
// 32-byte AVX2 vectors; and a stretched row for the copy, which each set does its own way.
// Where the processor has AVX-512BW, the key row is made of masked stores instead, which
// never read the destination. row_kernels() gives the widest set this processor runs, asked
// once.
//
// Every kernel needs a destination that shares no memory with the pixels it reads.

#include "render/Color.h"

#include <cstddef>

struct RowKernels {
    // dst[i] = src[i] for i in [0, count).
    void (*copy)(Pixel* dst, const Pixel* src, size_t count);
    // dst[i] = src[i] unless src[i] is KEY_COLOR, for i in [0, count).
    void (*key)(Pixel* dst, const Pixel* src, size_t count);
    // dst[i] = src[i / 2] for i in [0, count).
    void (*copy_doubled)(Pixel* dst, const Pixel* src, size_t count);
    // dst[i] = src[i / 2] unless that is KEY_COLOR, for i in [0, count).
    void (*key_doubled)(Pixel* dst, const Pixel* src, size_t count);
    // dst[i] = src_row[(fx + i step) >> 10] for i in [0, count): a stretch by any factor.
    void (*copy_scaled)(Pixel* dst, const Pixel* src_row, size_t count, int fx, int step);
};

// The 16-byte set, which runs everywhere.
const RowKernels& narrow_row_kernels();
// The 32-byte set, or none where the processor lacks AVX2.
const RowKernels* wide_row_kernels();
// The wide set with the key row of 64-byte masked stores, or none where the processor lacks
// AVX-512BW (or AVX2).
const RowKernels* masked_row_kernels();
// The masked set where the processor has it, else the wide one, else the narrow one.
const RowKernels& row_kernels();
