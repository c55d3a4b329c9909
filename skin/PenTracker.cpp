/*
 * Turns the pen positions of one gesture into a speed: start resets the state, add collects
 * samples once the drag has begun, and velocity divides the distance between the oldest and newest
 * kept samples by their time span.
 */
#include "skin/PenTracker.h"

#include <cstdlib>

void PenTracker::start(Point press)
{
    m_press = press;
    m_dragging = false;
    m_samples.clear();
}

void PenTracker::add(int x, int y, int time)
{
    if (!m_dragging) {
        // With a threshold of 10, a move by (9, 9) is dropped, while (10, 0) starts the drag and
        // becomes its first sample.
        if (std::abs(x - m_press.x) < drag_threshold && std::abs(y - m_press.y) < drag_threshold)
            return;
        m_dragging = true;
    }
    m_samples.push_front(Sample { x, y, time });
    if (static_cast<int>(m_samples.size()) > max_samples)
        m_samples.pop_back();
    // Only the last quarter second tells how fast the finger left; older samples would mix in
    // the slow start of a drag.
    while (m_samples.size() > 1 && m_samples.front().time - m_samples.back().time > window_ms)
        m_samples.pop_back();
}

double PenTracker::velocity(int Sample::*axis) const
{
    if (m_samples.size() < 2)
        return 0.0;
    const Sample& newest = m_samples.front();
    const Sample& oldest = m_samples.back();
    int span = newest.time - oldest.time;
    // This also keeps a zero span out of the division.
    if (span < min_span_ms)
        return 0.0;
    // From x = 20 to x = 50 in 100 ms gives 300.0; movement towards smaller coordinates gives a
    // negative speed.
    return static_cast<double>(newest.*axis - oldest.*axis) / span * 1000.0;
}

double PenTracker::velocity_x() const
{
    return velocity(&Sample::x);
}

double PenTracker::velocity_y() const
{
    return velocity(&Sample::y);
}

Point PenTracker::last_step() const
{
    if (m_samples.size() < 2)
        return {};
    return { m_samples[0].x - m_samples[1].x, m_samples[0].y - m_samples[1].y };
}
