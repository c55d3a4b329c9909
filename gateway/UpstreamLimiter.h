#pragma once
// Keeps the gateway polite: at most `per_minute` upstream calls in any sliding minute. A call
// over the limit waits for a free slot, but never longer than the caller can bear.

#include <chrono>
#include <deque>
#include <mutex>

class UpstreamLimiter {
public:
    explicit UpstreamLimiter(int per_minute);

    // Takes a slot, waiting at most `longest_wait` for one; false when none came free in time.
    bool acquire(std::chrono::milliseconds longest_wait);

    // Calls started in the last minute.
    int recent_calls();
    int per_minute() const { return m_per_minute; }

private:
    void forget_old(std::chrono::steady_clock::time_point now);

    const int m_per_minute;
    std::mutex m_lock;
    std::deque<std::chrono::steady_clock::time_point> m_starts;
};
