#pragma once
// The message that ends Nimbor's loop: the loader posts it to the main thread's own queue when
// its last transfer in flight has ended.

#include "platform/MessageLoop.h"

#include <cstdint>

inline constexpr uint32_t STOP_MESSAGE = platform::WM_USER + 0x21; // 0x421

inline void post_stop_message()
{
    platform::post_thread_message(STOP_MESSAGE, 0, 0);
}
