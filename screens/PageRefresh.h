#pragma once
// The refresh of the main screen's pages while the program runs: once a minute, and at the
// moment the next page's forecast grows older than an hour (one scheduler timer, so the idle
// loop still sleeps in between), every page is asked whether its forecast has, and a page whose
// forecast has is asked for again through the refresh policy. Pages look at the clock on their own ticks for a date that changed and for a
// clock that jumped (WeatherView::watch_clock).

#include "runtime/ActiveObject.h"

class IconPageWidget;

class PageRefresh final : private ActiveTimerClient {
public:
    static constexpr double MOST_SECONDS_BETWEEN_CHECKS = 60.0;

    explicit PageRefresh(IconPageWidget& pages);
    PageRefresh(const PageRefresh&) = delete;
    PageRefresh& operator=(const PageRefresh&) = delete;

    // Asks every page now (the timer does this once a minute).
    void check_pages();

private:
    void on_timer() override;
    // Until just after the next page turns stale, at most a minute.
    double seconds_to_next_check() const;

    IconPageWidget& m_pages;
    ActiveTimerOwner m_timer;
};
