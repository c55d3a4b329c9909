#pragma once
// The recent path of the pen during one gesture, from which a list takes its fling speed. A
// gesture starts with a press; moves count only once the pen has left the press point by the
// drag threshold in x or in y, so that a tap with a wobbling finger stays a tap. The time of a
// sample is the event's own time stamp: a scripted gesture gives the same speeds every run.

#include "render/Geometry.h"

#include <deque>

class PenTracker {
public:
    static constexpr int drag_threshold = 10;
    static constexpr int max_samples = 25;
    static constexpr int window_ms = 250;
    static constexpr int min_span_ms = 50;

    struct Sample {
        int x { 0 };
        int y { 0 };
        int time { 0 };
    };

    // A new gesture: the samples are cleared and the press point remembered.
    void start(Point press);
    // A move or the release. Ignored until the pen is drag_threshold pixels or more away from
    // the press point on either axis; from then on every call is recorded.
    void add(int x, int y, int time);

    // Whether the drag threshold has been crossed in this gesture.
    bool dragging() const { return m_dragging; }
    // Pixels per second between the oldest and the newest sample; 0 when they lie less than
    // min_span_ms apart.
    double velocity_x() const;
    double velocity_y() const;
    // The difference between the two newest samples; 0 with fewer than two.
    Point last_step() const;

    const std::deque<Sample>& samples() const { return m_samples; }

private:
    double velocity(int Sample::*axis) const;

    Point m_press;
    bool m_dragging { false };
    // Newest first.
    std::deque<Sample> m_samples;
};
