#pragma once
// Runs the thread's window messages (the scheduler's wake-ups and timers among them) the way a
// program's loop does, for tests that wait for an active object to run.

#include "platform/MessageLoop.h"

#include <chrono>
#include <functional>
#include <thread>

// Dispatches the waiting messages until `done` holds, sleeping a millisecond whenever none
// waits; false when `limit` ran out first.
inline bool dispatch_messages_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        platform::Message message;
        if (platform::peek_message(message))
            platform::dispatch_message(message);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
