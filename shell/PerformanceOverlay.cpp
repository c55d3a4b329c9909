/*
 * Keeps the tick counts of recent frames and derives one average from them, which sets both the
 * text and its colour.
 */
#include "shell/PerformanceOverlay.h"

#include "render/DimFiller.h"
#include "render/Text.h"

#include <cstdio>

// The added 1e-9 keeps a product that lands just below a whole number from losing a tenth.
String PerformanceOverlay::text(double average_ms, bool animating, int64_t pixels)
{
    // The tenth is truncated: 12.58 prints 12.5.
    long long tenths = static_cast<long long>(average_ms * 10.0 + 1e-9);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%lld.%lld ms%s %lld Kp", animating ? "" : "[", tenths / 10, tenths % 10,
        animating ? "" : "]", static_cast<long long>(pixels / 1000));
    return widen(buffer);
}

Color PerformanceOverlay::color(double a)
{
    if (a > 60)
        return Color { 255, 64, 64, 255 };
    // Green falls as the average rises: 50 ms gives 64 + 95 = 159. The tests run from the highest
    // limit down, so each band needs only its lower bound.
    if (a > 40)
        return Color { 255, static_cast<uint8_t>(64 + static_cast<int>(191 * (1 - (a - 40) / 20))), 64, 255 };
    if (a > 20)
        return Color { static_cast<uint8_t>(64 + static_cast<int>(191 * (a - 20) / 20)), 255, 64, 255 };
    return Color { 64, 255, 64, 255 };
}

void PerformanceOverlay::draw(RenderSurface& target, const Font& font, uint32_t now, bool animating)
{
    m_frame_times.push_back(now);
    // Twenty kept ticks span 19 intervals, hence the division by size - 1 below.
    while (m_frame_times.size() > HISTORY)
        m_frame_times.pop_front();
    target.fill(Point { 0, 0 }, Size { 150, 20 }, *dim_filler(128));
    if (m_frame_times.size() >= 2) {
        // Tick counts wrap at 32 bits; the unsigned difference does not mind.
        double average = static_cast<double>(m_frame_times.back() - m_frame_times.front()) / (m_frame_times.size() - 1);
        draw_text(font, target, color(average), text(average, animating, surface_pixels()), Point { 0, 0 },
            Size { 160, 20 }, ALIGN_CENTRE, ALIGN_MIDDLE, Ellipsis::Off);
    }
    // Without this, the idle time before the next animation would count as one very long frame.
    if (!animating)
        m_frame_times.clear();
}
