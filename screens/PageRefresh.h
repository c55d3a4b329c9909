#pragma once
// The refresh of the main screen's pages while the program runs: once a minute, on the wall
// clock's whole minute (one scheduler timer, so the idle loop still sleeps in between), every
// page is asked whether its forecast has grown older than an hour, and a page whose forecast
// has is asked for again through the refresh policy. Pages look at the clock on their own ticks for a date that changed and for a
// clock that jumped (WeatherView::watch_clock).

#include "runtime/ActiveObject.h"

class IconPageWidget;

class PageRefresh final : private ActiveTimerClient {
public:
    explicit PageRefresh(IconPageWidget& pages);
    PageRefresh(const PageRefresh&) = delete;
    PageRefresh& operator=(const PageRefresh&) = delete;

    // Asks every page now (the timer does this once a minute).
    void check_pages();

private:
    void on_timer() override;
    // From now to just after the next whole minute of the wall clock (at most a minute).
    static double seconds_to_next_minute();

    IconPageWidget& m_pages;
    ActiveTimerOwner m_timer;
};
