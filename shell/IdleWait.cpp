/*
 * Turns the tick period of a still screen into one pause of the main loop: a fixed sleep, or a
 * wait that a message can end.
 */
#include "shell/IdleWait.h"

#include "platform/MessageLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <thread>

IdleLoop idle_loop_from_environment()
{
    const char* chosen = std::getenv("WEATHER_IDLE_LOOP");
    return chosen && std::string_view(chosen) == "sleep" ? IdleLoop::Sleep : IdleLoop::Wait;
}

int idle_wait_ms(double tick_period)
{
    // NaN and infinity end at the limit too.
    if (!(tick_period * 1000.0 < IDLE_WAIT_LIMIT_MS))
        return IDLE_WAIT_LIMIT_MS;
    // 0.0162 s gives 17 ms; a zero period gives 1, so the wait never becomes a poll.
    return std::max(1, static_cast<int>(std::ceil(tick_period * 1000.0)));
}

bool idle_pause(IdleLoop loop, double tick_period)
{
    if (loop == IdleLoop::Sleep) {
        std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_SLEEP_MS));
        return false;
    }
    return platform::wait_message(idle_wait_ms(tick_period));
}
