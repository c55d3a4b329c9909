#include "screens/PageRefresh.h"

#include "runtime/Log.h"
#include "screens/IconPageWidget.h"
#include "screens/WeatherView.h"

PageRefresh::PageRefresh(IconPageWidget& pages)
    : m_pages(pages)
    , m_timer(this)
{
    m_timer.start(CHECK_PERIOD_SECONDS);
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
    m_timer.start(CHECK_PERIOD_SECONDS);
}
