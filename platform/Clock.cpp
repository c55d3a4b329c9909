#include "platform/Clock.h"

#include <time.h>

namespace platform {

uint32_t tick_count()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The counter wraps at 32 bits like the device's; the unsigned arithmetic does the wrapping.
    uint64_t milliseconds = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(milliseconds);
}

}
