#pragma once
// Times log lines in seconds from the millisecond tick counter.

#include "platform/Clock.h"

class Stopwatch {
public:
    Stopwatch() { start(); }
    void start() { m_start = static_cast<double>(platform::tick_count()); }
    double elapsed() const { return (static_cast<double>(platform::tick_count()) - m_start) * 0.001; }
    // The time since the last start, and a new start from now.
    double lap()
    {
        double now = static_cast<double>(platform::tick_count());
        double seconds = (now - m_start) * 0.001;
        m_start = now;
        return seconds;
    }

private:
    double m_start { 0 };
};
