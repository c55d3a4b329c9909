#pragma once
// Nimbor, the fetcher: its two modes, its single running copy and its loop.
//
// Queue mode (any command line but "top"): own the mutex "Weather" (or leave at once, because
// another copy serves the queue), then read city codes from the request queue and hand each to
// the loader, dispatching one window message per turn. The loop ends when the loader posts
// STOP_MESSAGE and nothing is left in flight, or after an idle spell in which no code arrived
// and no transfer was in flight.
// On the way out the mutex is let go first and the queue looked at afterwards: a code that
// arrived meanwhile is served by this copy (when it gets the mutex back at once) or by the copy
// that holds it, so a code written before a Nimbor is started is always read.
//
// Top mode ("top"): fetch the city named by the registry value "Top" and end when that is done.

#include "runtime/String.h"

#include <cstdint>

class RequestQueue;
class WLoader;

namespace platform {
class NamedMutex;
}

class Nimbor {
public:
    static constexpr uint32_t IDLE_LIMIT_MS = 3000;
    static constexpr int MUTEX_WAIT_MS = 100;
    // How long a read of the queue waits while transfers are in flight.
    static constexpr int BUSY_READ_WAIT_MS = 2;

    // `idle_limit_ms`: how long the queue loop goes on without a code and without a transfer.
    explicit Nimbor(uint32_t idle_limit_ms = IDLE_LIMIT_MS);
    virtual ~Nimbor() = default;

    // The whole program: returns its exit code (always 0).
    int run(const String& command_line);

protected:
    // Runs after each serving spell of queue mode, while the mutex is still held. Leaving the
    // loop takes its time in a real run (the last completion handler, the stop message); tests
    // stretch that gap here to race copies against each other.
    virtual void serving_ended() { }

private:
    void run_top_mode();
    void run_queue_mode();
    // One serving spell of queue mode; returns when the loop ends.
    void serve_queue(WLoader& loader, RequestQueue& queue);
    // On the way out: true when this copy must serve on.
    bool take_back_waiting_codes(platform::NamedMutex& mutex, RequestQueue& queue);

    uint32_t m_idle_limit_ms;
};
