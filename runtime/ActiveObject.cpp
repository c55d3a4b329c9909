#include "runtime/ActiveObject.h"

// Sections: CActive, the scheduler's life, the ready list, Cancel, timers, ActiveTimer and its
// owner.

#include "platform/Clock.h"
#include "runtime/Log.h"

#include <algorithm>
#include <string>

namespace {

std::atomic<int32_t> s_next_id { 1 };

String number_text(int32_t value)
{
    return widen(std::to_string(value));
}

// The minimum of the timer scan starts here, and the value also means "no timer left".
constexpr int32_t NO_TIMER = 10000000;

// Class style of the hidden window: vertical and horizontal redraw, double clicks.
constexpr uint32_t HIDDEN_WINDOW_CLASS_STYLE = 11;

}

// ---- CActive ----------------------------------------------------------------------------------

CActive::CActive()
    : m_id(s_next_id.fetch_add(1))
{
}

CActive::~CActive()
{
    if (m_active.load())
        fatal_error(u"CActive::~CActive()", u"Active object " + number_text(m_id) + u" is already active");
}

// ---- the scheduler's life ---------------------------------------------------------------------

CActiveScheduler::CActiveScheduler(const String& application_class_name)
    : m_class_name("CActive" + to_utf8(application_class_name))
{
    platform::register_window_class(platform::WindowClass { m_class_name, HIDDEN_WINDOW_CLASS_STYLE, &CActiveScheduler::window_procedure });
    m_window = platform::create_window(m_class_name, m_class_name);
    platform::set_window_data(m_window, this);
    s_instance = this;
}

CActiveScheduler::~CActiveScheduler()
{
    int32_t still_active = m_active_counter.load();
    if (still_active != 0)
        fatal_error(u"", u"Some active objects still live while scheduler is terminating active_counter=" + number_text(still_active));
    platform::destroy_window(m_window);
    platform::unregister_window_class(m_class_name);
    if (s_instance == this)
        s_instance = nullptr;
}

CActiveScheduler& CActiveScheduler::instance()
{
    if (!s_instance)
        fatal_error(u"CActiveScheduler::instance()", u"There is no scheduler");
    return *s_instance;
}

intptr_t CActiveScheduler::window_procedure(platform::WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam)
{
    auto* scheduler = static_cast<CActiveScheduler*>(platform::window_data(window));
    if (scheduler) {
        if (number == WAKE_UP_MESSAGE)
            scheduler->process_actives();
        else if (number == platform::WM_TIMER && wparam == TIMER_ID)
            scheduler->rescan_timers();
    }
    return platform::default_window_procedure(window, number, wparam, lparam);
}

// ---- the ready list ---------------------------------------------------------------------------

void CActiveScheduler::set_active(CActive& object)
{
    if (object.m_active.load())
        fatal_error(u"CActiveScheduler::set_active()", u"Object " + number_text(object.m_id) + u" is already active");
    object.m_active.store(true);
    m_active_counter.fetch_add(1);
}

void CActiveScheduler::notify(CActive& object)
{
    if (!object.m_active.load())
        fatal_error(u"CActiveScheduler::notify()", u"Active object " + number_text(object.m_id) + u" is not active");
    std::lock_guard guard(m_lock);
    m_ready.push_back(&object);
    platform::post_message(m_window, WAKE_UP_MESSAGE, 0, 0);
}

void CActiveScheduler::process_actives()
{
    for (;;) {
        CActive* object;
        {
            std::lock_guard guard(m_lock);
            if (m_ready.empty())
                return;
            object = m_ready.front();
            m_ready.pop_front();
        }
        if (!object->m_active.load())
            fatal_error(u"CActiveScheduler::process_actives()", u"Active object " + number_text(object->m_id) + u" is not marked active");
        object->m_active.store(false);
        m_active_counter.fetch_sub(1);
        // RunL may destroy the object; nothing of it is touched afterwards.
        object->RunL();
    }
}

// ---- Cancel -----------------------------------------------------------------------------------

void CActiveScheduler::Cancel(CActive& object)
{
    if (!object.m_active.load())
        return;
    object.DoCancel();
    bool took_wake_up = false;
    for (;;) {
        {
            std::lock_guard guard(m_lock);
            auto found = std::find(m_ready.begin(), m_ready.end(), &object);
            if (found != m_ready.end()) {
                m_ready.erase(found);
                object.m_active.store(false);
                m_active_counter.fetch_sub(1);
                break;
            }
        }
        // The object's notify will post a wake-up; every other message stays queued meanwhile.
        platform::Message message;
        if (!platform::get_message(message, m_window, WAKE_UP_MESSAGE, WAKE_UP_MESSAGE))
            break;
        took_wake_up = true;
    }
    // The wake-up taken here may have been meant for other ready objects too.
    if (took_wake_up)
        platform::post_message(m_window, WAKE_UP_MESSAGE, 0, 0);
}

// ---- timers -----------------------------------------------------------------------------------

void CActiveScheduler::start_timer(ActiveTimer& timer, double seconds)
{
    Cancel(timer);
    // Rounded to the nearest millisecond; a negative delay means now, and the clamp keeps the
    // conversion defined for absurdly long ones.
    double milliseconds = std::clamp(seconds * 1000.0 + 0.5, 0.0, 2147483647.0);
    timer.m_due = platform::tick_count() + static_cast<uint32_t>(milliseconds);
    set_active(timer);
    m_timers.push_back(&timer);
    rescan_timers();
}

void CActiveScheduler::rescan_timers()
{
    platform::kill_timer(m_window, TIMER_ID);
    uint32_t now = platform::tick_count();
    int32_t nearest = NO_TIMER;
    for (auto entry = m_timers.begin(); entry != m_timers.end();) {
        // The signed difference keeps working when the tick counter wraps.
        int32_t remaining = static_cast<int32_t>((*entry)->m_due - now);
        if (remaining < 1) {
            notify(**entry);
            entry = m_timers.erase(entry);
        } else {
            nearest = std::min(nearest, remaining);
            ++entry;
        }
    }
    if (nearest < NO_TIMER)
        platform::set_timer(m_window, TIMER_ID, static_cast<uint32_t>(nearest));
}

// ---- ActiveTimer and its owner ----------------------------------------------------------------

void ActiveTimer::RunL()
{
    // The client may destroy this timer's owner, and with it this timer.
    m_client->on_timer();
}

void ActiveTimer::DoCancel()
{
    m_due = platform::tick_count();
    CActiveScheduler::instance().rescan_timers();
}

ActiveTimerOwner::ActiveTimerOwner(ActiveTimerClient* client)
    : m_timer(std::make_unique<ActiveTimer>(client))
{
}

ActiveTimerOwner::~ActiveTimerOwner()
{
    stop();
}

void ActiveTimerOwner::start(double seconds)
{
    CActiveScheduler::instance().start_timer(*m_timer, seconds);
}

void ActiveTimerOwner::stop()
{
    if (m_timer->is_active())
        CActiveScheduler::instance().Cancel(*m_timer);
}
