#include "screens/PageRefresh.h"

#include "runtime/Log.h"
#include "screens/IconPageWidget.h"
#include "screens/WeatherView.h"

#include <algorithm>

PageRefresh::PageRefresh(IconPageWidget& pages)
    : m_pages(pages)
    , m_timer(this)
{
    m_timer.start(seconds_to_next_check());
}

double PageRefresh::seconds_to_next_check() const
{
    // The next page to turn stale is asked for the moment it does (so a forecast is fetched
    // within seconds of turning an hour old), and every page at least once a minute: a city
    // whose last try failed is tried again then.
    double next = MOST_SECONDS_BETWEEN_CHECKS;
    for (size_t i = 0; i < m_pages.page_count(); ++i) {
        double left = m_pages.page(i).seconds_until_stale();
        if (left > 0)
            next = std::min(next, left);
    }
    return next + 0.01;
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
    m_timer.start(seconds_to_next_check());
}
