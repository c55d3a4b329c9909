#pragma once
// The time stamp of the fetcher's log lines: the millisecond tick counter divided by 1000.0,
// in seconds.

#include "platform/Clock.h"

inline double seconds_now()
{
    return static_cast<double>(platform::tick_count()) / 1000.0;
}
