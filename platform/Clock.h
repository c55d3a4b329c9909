#pragma once
#include <cstdint>

namespace platform {

// The millisecond tick counter: milliseconds of the monotonic clock, wrapping at 32 bits.
uint32_t tick_count();

}
