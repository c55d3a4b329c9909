/*
 * Turns points into pixels: 12 gives -16 from the table, 20 gives -26 and -12 gives 16 by the
 * formula.
 */
#include "render/FontDescriptor.h"

int FontDescriptor::logical_height(int n)
{
    static constexpr int table[20] = { 0, 1, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15, 16, 18, 19, 20, 21, 23, 24, 25 };
    if (n >= 0 && n <= 19)
        return -table[n];
    return -(static_cast<int>(static_cast<long long>(n) * 96 / 72));
}
