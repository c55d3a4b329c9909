#include "gateway/UpstreamLimiter.h"

#include <thread>

using std::chrono::steady_clock;

UpstreamLimiter::UpstreamLimiter(int per_minute)
    : m_per_minute(per_minute < 1 ? 1 : per_minute)
{
}

void UpstreamLimiter::forget_old(steady_clock::time_point now)
{
    while (!m_starts.empty() && now - m_starts.front() >= std::chrono::minutes(1))
        m_starts.pop_front();
}

bool UpstreamLimiter::acquire(std::chrono::milliseconds longest_wait)
{
    const auto deadline = steady_clock::now() + longest_wait;
    std::unique_lock lock(m_lock);
    while (true) {
        auto now = steady_clock::now();
        forget_old(now);
        if (static_cast<int>(m_starts.size()) < m_per_minute) {
            m_starts.push_back(now);
            return true;
        }
        auto free_at = m_starts.front() + std::chrono::minutes(1);
        if (free_at > deadline)
            return false;
        // Sleep without the lock so that other places can see the limit too; the slot is
        // checked again afterwards, since another caller may have taken it.
        lock.unlock();
        std::this_thread::sleep_until(free_at);
        lock.lock();
    }
}

int UpstreamLimiter::recent_calls()
{
    std::lock_guard lock(m_lock);
    forget_old(steady_clock::now());
    return static_cast<int>(m_starts.size());
}
