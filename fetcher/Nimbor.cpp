#include "fetcher/Nimbor.h"

// Sections: the entry, top mode, queue mode and its loop, the hand-over on the way out.

#include "fetcher/StopMessage.h"
#include "fetcher/UserNotice.h"
#include "fetcher/WLoader.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/MessageQueue.h"
#include "platform/NamedMutex.h"
#include "runtime/DataFolder.h"
#include "runtime/FrameworkApplication.h"
#include "runtime/Log.h"
#include "runtime/Paths.h"
#include "runtime/Registry.h"
#include "runtime/RequestQueue.h"

namespace {

int32_t tick()
{
    return static_cast<int32_t>(platform::tick_count());
}

}

Nimbor::Nimbor(uint32_t idle_limit_ms)
    : m_idle_limit_ms(idle_limit_ms)
{
}

// ---- the entry --------------------------------------------------------------------------------

int Nimbor::run(const String& command_line)
{
    get_log() << tick() << "WinMain start\n";
    // The forecast files go into downloads/, which a user's data folder gets here.
    prepare_data_folder();
    framework::Application application(u"Weather");
    if (command_line == u"top")
        run_top_mode();
    else
        run_queue_mode();
    return 0;
}

// ---- top mode ---------------------------------------------------------------------------------

void Nimbor::run_top_mode()
{
    get_log() << tick() << "WinMain 1.0\n";
    tell_user_always();
    String top;
    reg_get_string(APPLICATION_KEY, u"Top", top);
    if (top.empty()) {
        tell_user(u"the registry string Top under HKEY_CURRENT_USER\\Software\\ORLEK\\Weather is empty or missing, so there is "
                  u"nothing to fetch (" + user_command(u"reg") + u" set 'HKEY_CURRENT_USER\\Software\\ORLEK\\Weather' Top sz CODE names a city)");
        return;
    }
    std::optional<CityCode> top_code = CityCode::from_text(top);
    if (!top_code) {
        get_log() << "WinMain top refused: \"Top\" holds no city code\n";
        tell_user(u"the registry string Top holds \"" + top + u"\", which is no city code (8 letters or digits, such as GBEN1363)");
        return;
    }
    {
        WLoader loader;
        // When the loader kept the file nothing is in flight and nothing would ever stop the
        // loop, so it is not entered. Otherwise it sleeps until the next message: the stop
        // message and the transfer's notices are all it waits for.
        if (!loader.get_weather(*top_code)) {
            platform::Message message;
            while (platform::get_message(message)) {
                platform::translate_message(message);
                platform::dispatch_message(message);
                if (message.number == STOP_MESSAGE)
                    break;
            }
        }
    }
    get_log() << tick() << "WinMain 2\n";
}

// ---- queue mode and its loop ------------------------------------------------------------------

void Nimbor::run_queue_mode()
{
    get_log() << tick() << "WinMain 3\n";
    platform::NamedMutex mutex("Weather");
    if (!mutex.is_open()) {
        get_log() << "Application::show_running_instance_open_bracket mutex==0\n";
        return;
    }
    // Another copy serves the queue; this one leaves it alone.
    if (!mutex.lock(MUTEX_WAIT_MS))
        return;
    WLoader loader;
    RequestQueue queue;
    // Without a read end no code can ever arrive: waiting out the idle spell would only hold the
    // mutex from a copy that might open one.
    if (!queue.create_read_queue()) {
        tell_user(u"the request queue " + from_utf8(platform::MessageQueue::system_name("ORLEK/Weather"))
            + u" cannot be used (" + queue.open_failure() + u"), so no city can be asked for");
        return;
    }
    do {
        serve_queue(loader, queue);
        serving_ended();
    } while (take_back_waiting_codes(mutex, queue));
}

void Nimbor::serve_queue(WLoader& loader, RequestQueue& queue)
{
    bool transfer_in_flight = false;
    uint32_t last_code_at = platform::tick_count();
    for (;;) {
        // Every message that waits is dispatched before the queue is read again: with several
        // transfers in flight their notices come faster than one per turn, and each one left
        // waiting holds its worker (and its connection) up.
        bool dispatched = false;
        platform::Message message;
        while (platform::peek_message(message)) {
            if (message.number == platform::WM_QUIT)
                return;
            dispatched = true;
            platform::translate_message(message);
            platform::dispatch_message(message);
            // The stop message was posted when the last transfer ended; a code read in the same
            // turn may have started another one since, whose own end will post it again.
            if (message.number == STOP_MESSAGE && !loader.has_requests())
                return;
            // The last transfer has just ended: as in every turn, the queue is read before the
            // stop message that ending posted is looked at.
            if (!loader.has_requests())
                break;
        }
        // A code that waits is taken at once. Otherwise the read waits for one: the full
        // 10 ms while nothing is in flight, only briefly while transfers may send notices, and
        // not at all right after some came (more tend to follow).
        int wait_ms = !loader.has_requests() ? RequestQueue::READ_TIMEOUT_MS : dispatched ? 0 : BUSY_READ_WAIT_MS;
        if (std::optional<CityCode> code = queue.read_code(wait_ms)) {
            get_log() << "before get_weather for " << *code << "\n";
            if (!loader.get_weather(*code))
                transfer_in_flight = true;
            last_code_at = platform::tick_count();
        }
        // Nothing was started, so no stop message will come: end after an idle spell.
        if (!transfer_in_flight && platform::tick_count() - last_code_at >= m_idle_limit_ms)
            return;
    }
}

// ---- the hand-over on the way out -------------------------------------------------------------

bool Nimbor::take_back_waiting_codes(platform::NamedMutex& mutex, RequestQueue& queue)
{
    // Letting go before looking closes the gap in which a new copy could give up on the mutex
    // while this one no longer reads: a code written before that copy started is seen below,
    // and a copy started after this point gets the mutex.
    mutex.unlock();
    long waiting = queue.waiting_messages();
    if (waiting <= 0)
        return false;
    if (!mutex.lock(0)) {
        // The copy that holds it now reads the queue (and does this same hand-over itself).
        get_log() << "WinMain codes wait; the running copy serves them\n";
        return false;
    }
    get_log() << "WinMain codes wait; serving on\n";
    return true;
}
