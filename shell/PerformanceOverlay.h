#pragma once
// The performance overlay drawn in the top-left corner of every frame while logging is on:
// the average frame time of the last frames and the thousands of pixels that render surfaces
// hold. Its text is in brackets on the one extra frame drawn after the last change.

#include "render/Color.h"
#include "render/Font.h"
#include "render/RenderSurface.h"
#include "runtime/String.h"

#include <cstdint>
#include <deque>

class PerformanceOverlay {
public:
    // The frame times kept after each frame.
    static constexpr size_t HISTORY = 20;

    // "12.5 ms 76 Kp", or "[12.5 ms] 76 Kp" when the frame was not animating. The average is
    // cut, not rounded, after its first decimal.
    static String text(double average_ms, bool animating, int64_t pixels);
    // Green up to 20 ms, to yellow at 40 ms, to red at 60 ms and above.
    static Color color(double average_ms);

    // Records the frame's tick count, dims the box and draws the text (when there are two
    // frame times or more); forgets the history after a frame that was not animating.
    void draw(RenderSurface& target, const Font& font, uint32_t now, bool animating);

    const std::deque<uint32_t>& frame_times() const { return m_frame_times; }
    void clear() { m_frame_times.clear(); }

private:
    std::deque<uint32_t> m_frame_times;
};
