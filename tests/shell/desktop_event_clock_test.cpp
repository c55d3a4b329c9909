// The desktop's event stamps turned into the program's tick count.

#include "shell/DesktopEventClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Event {
    uint32_t stamp;    // the desktop's time of the event
    uint32_t expected; // the tick count it is given
};

// Reads of several events at once, one read after another; the desktop's counter starts at
// `desktop_start` and the program's at `tick_start`.
class Reads {
public:
    Reads(uint32_t desktop_start, uint32_t tick_start)
        : m_desktop(desktop_start)
        , m_tick(tick_start)
    {
    }
    void read_at(uint32_t now, const std::vector<Event>& events, const char* why)
    {
        for (const Event& event : events)
            m_clock.saw(m_desktop + event.stamp, m_tick + now);
        for (const Event& event : events) {
            const uint32_t time = m_clock.tick_of(m_desktop + event.stamp);
            EXPECT_EQ(time - m_tick, event.expected) << why << ", the event stamped " << event.stamp;
            EXPECT_GE(static_cast<int32_t>(m_tick + now - time), 0) << "never later than it was read: " << why;
        }
    }

private:
    uint32_t m_desktop;
    uint32_t m_tick;
    DesktopEventClock m_clock;
};

}

TEST(DesktopEventClock, AGestureReadAllAtOnceKeepsTheSpacingItWasMadeWith)
{
    // A press, three moves 20 ms apart and the release, the very first events the program
    // sees, read all at once 120 ms after the release: the newest is taken as just made.
    Reads reads(7000, 50);
    reads.read_at(500, { { 300, 420 }, { 320, 440 }, { 340, 460 }, { 360, 480 }, { 380, 500 } }, "the first gesture");
    reads.read_at(590, { { 400, 520 } }, "later and read 70 ms late, as the clocks now stand");
    reads.read_at(601, { { 500, 601 } }, "read quicker than ever: the offset shrinks by 19 ms");
    reads.read_at(700, { { 560, 661 }, { 580, 681 } }, "and holds");
}

TEST(DesktopEventClock, EitherCounterMayWrapAroundMeanwhile)
{
    Reads desktop_wraps(0xFFFFFF00u, 1000);
    desktop_wraps.read_at(1, { { 0, 1 } }, "before the desktop's wrap");
    desktop_wraps.read_at(0x190, { { 0x180, 0x181 } }, "after it");
    Reads program_wraps(5, 0xFFFFFFF0u);
    program_wraps.read_at(4, { { 0, 4 } }, "before the program's wrap");
    program_wraps.read_at(50, { { 40, 44 } }, "after it");
}
