#include "screens/PageRefresh.h"

#include "runtime/DateTime.h"
#include "runtime/Log.h"
#include "screens/IconPageWidget.h"
#include "screens/WeatherView.h"

PageRefresh::PageRefresh(IconPageWidget& pages)
    : m_pages(pages)
    , m_timer(this)
{
    m_timer.start(seconds_to_next_minute());
}

double PageRefresh::seconds_to_next_minute()
{
    // On the wall clock's whole minutes: a forecast turns an hour old at a whole minute of its
    // request date's, so it is asked for within a few seconds of that, not up to a minute late.
    int64_t into = DateTime::now().ticks() % DateTime::TICKS_PER_MINUTE;
    return static_cast<double>(DateTime::TICKS_PER_MINUTE - into) / DateTime::TICKS_PER_SECOND + 0.01;
}

void PageRefresh::check_pages()
{
    get_log() << "PageRefresh::check_pages " << static_cast<int32_t>(m_pages.page_count()) << " pages\n";
    for (size_t i = 0; i < m_pages.page_count(); ++i)
        m_pages.page(i).refresh_if_stale();
}

void PageRefresh::on_timer()
{
    check_pages();
    m_timer.start(seconds_to_next_minute());
}
