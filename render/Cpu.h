#pragma once
// What the processor offers beyond the SSE2 every x86-64 has, asked once at run time, so that
// one build runs everywhere and takes wider steps where it can.

#if defined(__x86_64__) || defined(__i386__)
#define WEATHER_X86 1
inline bool cpu_has_avx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
inline bool cpu_has_avx512bw()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}
#else
inline bool cpu_has_avx2() { return false; }
inline bool cpu_has_avx512bw() { return false; }
#endif
