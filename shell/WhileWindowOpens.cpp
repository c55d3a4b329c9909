#include "shell/WhileWindowOpens.h"

#include <system_error>
#include <utility>

WhileWindowOpens::WhileWindowOpens(std::function<void()> work)
{
    if (!work)
        return;
    // Copied here, on the calling thread, before anything can switch it.
    m_locale = duplocale(LC_GLOBAL_LOCALE);
    auto run = [this](const std::function<void()>& job) {
        try {
            job();
        } catch (...) {
            m_failure = std::current_exception();
        }
    };
    try {
        m_thread = std::thread([this, run, work] {
            if (m_locale)
                uselocale(m_locale);
            run(work);
            uselocale(LC_GLOBAL_LOCALE);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the work is done here and now, as a start without one would.
        run(work);
    }
}

WhileWindowOpens::~WhileWindowOpens()
{
    wait();
}

void WhileWindowOpens::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_locale) {
        freelocale(m_locale);
        m_locale = nullptr;
    }
}

void WhileWindowOpens::finish()
{
    wait();
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}
