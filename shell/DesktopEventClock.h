#pragma once
// The desktop stamps each input event with the time it was made, in a clock of its own (an X
// server counts milliseconds from its own start). A program that is busy for a while reads a
// whole gesture at once: stamped with the time it is read, a quick flick would seem to have
// taken no time at all. This turns the desktop's stamps into the program's tick count.
//
// An event is read some time after it was made, never before: the difference between the tick
// count when it is read and its stamp is the clocks' offset plus that delay. The smallest
// difference seen so far is the best guess of the offset. Events read together are all seen
// before any is given a time: the newest of them was read with the least delay, and the older
// ones keep their spacing from it. So a time given out is never later than the tick count its
// event was read at. Both counters wrap at 32 bits; the arithmetic is modular.

#include <cstdint>

class DesktopEventClock {
public:
    // An event stamped `stamp` by the desktop was read at tick count `now`.
    void saw(uint32_t stamp, uint32_t now)
    {
        const uint32_t difference = now - stamp;
        if (!m_known || static_cast<int32_t>(difference - m_offset) < 0)
            m_offset = difference;
        m_known = true;
    }
    // The tick count at which an event stamped `stamp` happened (an event seen already).
    uint32_t tick_of(uint32_t stamp) const { return stamp + m_offset; }

private:
    bool m_known { false };
    uint32_t m_offset { 0 };
};
