// The message loop: one queue per thread, a process-wide table of window classes and windows.
//
// Sections: the thread queue, the window table, classes and windows, posting, reading, timers,
// the outside event source.
//
// Locks: the window table has one lock, each thread queue its own. The table lock is never
// held while a queue lock is taken or a window procedure runs, so a procedure may post, create
// and destroy windows freely.

#include "platform/MessageLoop.h"

#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// ---- the thread queue -------------------------------------------------------------------------

struct WindowTimer {
    WindowHandle window;
    uintptr_t id;
    // Never below 1, because set_timer raises smaller periods; take() adds it to the current time
    // to get the next due time.
    uint32_t period_ms;
    // Measured on the steady clock, so setting the wall clock neither hastens nor delays a timer.
    SteadyClock::time_point due;
};

// Everything below `lock` is read and written with it held. A quit is a flag rather than an entry
// in `posted`, which lets take() hold it back until no admitted message is left.
struct ThreadQueue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Message> posted;
    std::vector<WindowTimer> timers; // in the order they were set
    bool quit { false };
    // Has a meaning only while `quit` is set.
    int exit_code { 0 };
    EventSource* source { nullptr };
    // True from just before the owning thread gives up the lock to sleep in the source until it
    // has the lock again; tells enqueue() that notifying `wake` alone would not reach the thread.
    bool sleeping_in_source { false };
};

std::shared_ptr<ThreadQueue>& current_queue()
{
    // Shared ownership lets window records keep the queue alive after its thread has ended, so a
    // late post from another thread still has a valid queue to write to.
    thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    return queue;
}

// ---- the window table -------------------------------------------------------------------------

struct WindowRecord {
    std::string class_name;
    std::string title;
    uint32_t style { 0 };
    // Copied from the class at creation, so unregistering the class leaves existing windows
    // working.
    WindowProcedure procedure { nullptr };
    // Stored and handed back only; destroying the window does not free it.
    void* data { nullptr };
    std::shared_ptr<ThreadQueue> owner;
};

// One lock guards the classes, the windows and the handle counter. It is not recursive, so each
// function here copies out what it needs and releases the lock before calling a procedure or
// touching a queue.
struct WindowTable {
    std::mutex lock;
    std::map<std::string, WindowClass> classes;
    std::unordered_map<WindowHandle, WindowRecord> windows;
    // Starts at 1 because 0 is NO_WINDOW, and only counts up.
    WindowHandle next_handle { 1 };
};

WindowTable& window_table()
{
    static WindowTable table;
    return table;
}

WindowProcedure procedure_of(WindowHandle window)
{
    auto& table = window_table();
    std::lock_guard guard(table.lock);
    auto found = table.windows.find(window);
    // The procedure is returned by value, so the caller can run it after the lock is gone, even if
    // the window is destroyed meanwhile.
    return found == table.windows.end() ? nullptr : found->second.procedure;
}

std::shared_ptr<ThreadQueue> owner_of(WindowHandle window)
{
    auto& table = window_table();
    std::lock_guard guard(table.lock);
    auto found = table.windows.find(window);
    return found == table.windows.end() ? nullptr : found->second.owner;
}

// Queues a message and wakes the owning thread whichever way it sleeps. The source's wake()
// runs under the queue lock, so a source cannot be detached (and destroyed) in between.
void enqueue(ThreadQueue& queue, const Message& message)
{
    std::lock_guard guard(queue.lock);
    queue.posted.push_back(message);
    // Harmless when the thread is awake or sleeps in its source: it reads `posted` under the lock
    // before it next decides to sleep.
    queue.wake.notify_one();
    if (queue.sleeping_in_source && queue.source)
        queue.source->wake();
}

// ---- reading ----------------------------------------------------------------------------------

struct Filter {
    WindowHandle window;
    uint32_t first;
    uint32_t last;

    bool admits_number(uint32_t number) const
    {
        // Both bounds 0 switch the test off, so WM_NULL alone cannot be selected. With 0x0100 and
        // 0x0102, WM_KEYDOWN, WM_KEYUP and WM_CHAR pass and WM_COMMAND (0x0111) does not.
        return (first == 0 && last == 0) || (number >= first && number <= last);
    }
    bool admits(WindowHandle target, uint32_t number) const
    {
        // Thread messages carry NO_WINDOW as their target, so a filter for one particular window
        // passes them over.
        return (window == NO_WINDOW || window == target) && admits_number(number);
    }
};

// Quit is kept apart from Message because get_message answers false for it, while peek_message
// counts both as something found.
enum class Taken { Message, Quit, Nothing };

// Takes the first posted message the filter admits, else a pending quit, else the timer that
// is most overdue. Otherwise reports in `next_due` when the earliest admitted timer falls due.
// Called with the queue lock held.
Taken take(ThreadQueue& queue, const Filter& filter, Message& message, SteadyClock::time_point& next_due)
{
    // Messages the filter skips stay in the queue in their old order for a later read.
    auto posted = std::find_if(queue.posted.begin(), queue.posted.end(),
        [&](const Message& candidate) { return filter.admits(candidate.window, candidate.number); });
    if (posted != queue.posted.end()) {
        message = *posted;
        queue.posted.erase(posted);
        return Taken::Message;
    }
    // Only the number is tested, not the window: a reader filtering for one window but for all
    // numbers still receives the quit.
    if (queue.quit && filter.admits_number(WM_QUIT)) {
        // Cleared on delivery, so one request to quit is reported once.
        queue.quit = false;
        message = Message { NO_WINDOW, WM_QUIT, static_cast<uintptr_t>(queue.exit_code), 0, tick_count() };
        return Taken::Quit;
    }
    auto now = SteadyClock::now();
    WindowTimer* earliest = nullptr;
    for (auto& timer : queue.timers) {
        // The strict comparison lets the timer set first win when two fall due at the same
        // instant.
        if (filter.admits(timer.window, WM_TIMER) && (!earliest || timer.due < earliest->due))
            earliest = &timer;
    }
    // The next due time counts from now, not from the missed one: due at 1000 ms with a period of
    // 100 and read at 1350, the timer is next due at 1450, not 1400.
    if (earliest && earliest->due <= now) {
        message = Message { earliest->window, WM_TIMER, earliest->id, 0, tick_count() };
        // A late timer fires once, not once for every period it missed.
        earliest->due = now + std::chrono::milliseconds(earliest->period_ms);
        return Taken::Message;
    }
    next_due = earliest ? earliest->due : SteadyClock::time_point::max();
    return Taken::Nothing;
}

// Sleeps, with the queue lock held by `guard` (given up meanwhile), until something is posted,
// the source has an event, or `until` (max: no limit). The caller looks again afterwards.
void sleep_until(ThreadQueue& queue, std::unique_lock<std::mutex>& guard, SteadyClock::time_point until)
{
    if (queue.source) {
        int timeout_ms = -1;
        if (until != SteadyClock::time_point::max()) {
            // Rounded up, since 0.4 ms cut down to 0 would make the loop spin without sleeping
            // until the timer is due. The upper clamp keeps the value within an int; a sleep cut
            // short by it is harmless because the callers check the time again and go back to
            // sleep.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now()).count();
            timeout_ms = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
        }
        EventSource* source = queue.source;
        // Set before the lock is released, so a message posted between unlock() and wait() already
        // calls wake(), which has to end the coming sleep at once. Setting it later would let that
        // message go unnoticed.
        queue.sleeping_in_source = true;
        guard.unlock();
        source->wait(timeout_ms);
        guard.lock();
        queue.sleeping_in_source = false;
    } else if (until == SteadyClock::time_point::max()) {
        // May return without cause, which is why both callers run this inside a loop that examines
        // the queue anew.
        queue.wake.wait(guard);
    } else {
        queue.wake.wait_until(guard, until);
    }
}

void pump_source(ThreadQueue& queue)
{
    EventSource* source;
    {
        std::lock_guard guard(queue.lock);
        // The pointer is copied and the lock released before pump(), because the source posts
        // through enqueue(), which takes the same lock.
        source = queue.source;
    }
    if (source)
        source->pump();
}

}

// ---- classes and windows ----------------------------------------------------------------------

intptr_t default_window_procedure(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

bool register_window_class(const WindowClass& window_class)
{
    if (window_class.name.empty() || !window_class.procedure)
        return false;
    auto& table = window_table();
    std::lock_guard guard(table.lock);
    // emplace() leaves an existing entry alone, so the first registration of a name stands and the
    // second reports false.
    return table.classes.emplace(window_class.name, window_class).second;
}

bool unregister_window_class(const std::string& name)
{
    auto& table = window_table();
    std::lock_guard guard(table.lock);
    return table.classes.erase(name) == 1;
}

WindowHandle create_window(const std::string& class_name, const std::string& title, uint32_t style)
{
    WindowHandle window;
    {
        auto& table = window_table();
        std::lock_guard guard(table.lock);
        auto found = table.classes.find(class_name);
        if (found == table.classes.end())
            return NO_WINDOW;
        window = table.next_handle++;
        // The record goes in before WM_CREATE is sent, so the procedure can already store its
        // data, set timers and post to the window while handling it.
        table.windows.emplace(window, WindowRecord { class_name, title, style, found->second.procedure, nullptr, current_queue() });
    }
    // The answer is not looked at; the handle is returned whatever the procedure says.
    send_message(window, WM_CREATE, 0, 0);
    return window;
}

bool destroy_window(WindowHandle window)
{
    if (!is_window(window))
        return false;
    // Sent while the record still exists, so the procedure can reach its window data for the last
    // time.
    send_message(window, WM_DESTROY, 0, 0);
    std::shared_ptr<ThreadQueue> owner;
    {
        auto& table = window_table();
        std::lock_guard guard(table.lock);
        // Looked up again because the lock was free while the procedure ran, and the window may
        // have gone in the meantime.
        auto found = table.windows.find(window);
        if (found == table.windows.end())
            return false;
        // Keeps the queue alive for the cleanup below, once the record that shared it is erased.
        owner = found->second.owner;
        table.windows.erase(found);
    }
    std::lock_guard guard(owner->lock);
    // Done after the record is erased, so that posts looked up from now on fail. A post that had
    // already found the queue may still land here later; dispatching it finds no procedure and
    // gives 0.
    std::erase_if(owner->posted, [&](const Message& message) { return message.window == window; });
    std::erase_if(owner->timers, [&](const WindowTimer& timer) { return timer.window == window; });
    return true;
}

bool is_window(WindowHandle window)
{
    // Registration refuses a class without a procedure, so a null result can only mean that the
    // window is not in the table.
    return procedure_of(window) != nullptr;
}

std::string window_class_name(WindowHandle window)
{
    auto& table = window_table();
    std::lock_guard guard(table.lock);
    auto found = table.windows.find(window);
    return found == table.windows.end() ? std::string() : found->second.class_name;
}

void set_window_data(WindowHandle window, void* data)
{
    auto& table = window_table();
    std::lock_guard guard(table.lock);
    auto found = table.windows.find(window);
    if (found != table.windows.end())
        found->second.data = data;
}

void* window_data(WindowHandle window)
{
    auto& table = window_table();
    std::lock_guard guard(table.lock);
    auto found = table.windows.find(window);
    return found == table.windows.end() ? nullptr : found->second.data;
}

// ---- posting ----------------------------------------------------------------------------------

bool post_message(WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam)
{
    return post_message_at(window, number, wparam, lparam, tick_count());
}

bool post_message_at(WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam, uint32_t time)
{
    auto owner = owner_of(window);
    if (!owner)
        return false;
    enqueue(*owner, Message { window, number, wparam, lparam, time });
    return true;
}

void post_thread_message(uint32_t number, uintptr_t wparam, intptr_t lparam)
{
    enqueue(*current_queue(), Message { NO_WINDOW, number, wparam, lparam, tick_count() });
}

void post_quit_message(int exit_code)
{
    auto& queue = *current_queue();
    std::lock_guard guard(queue.lock);
    // No wake-up is needed: only the calling thread reads this queue, and it is running now. A
    // second call before the quit is read replaces the exit code.
    queue.quit = true;
    queue.exit_code = exit_code;
}

intptr_t send_message(WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam)
{
    WindowProcedure procedure = procedure_of(window);
    return procedure ? procedure(window, number, wparam, lparam) : 0;
}

// ---- reading ----------------------------------------------------------------------------------

bool peek_message(Message& message, WindowHandle window, uint32_t first, uint32_t last)
{
    auto& queue = *current_queue();
    pump_source(queue);
    std::lock_guard guard(queue.lock);
    // Required by take() but of no use here, as this function does not wait.
    SteadyClock::time_point next_due;
    return take(queue, Filter { window, first, last }, message, next_due) != Taken::Nothing;
}

bool get_message(Message& message, WindowHandle window, uint32_t first, uint32_t last)
{
    auto& queue = *current_queue();
    const Filter filter { window, first, last };
    for (;;) {
        // Repeated on each round, because the sleep may have ended for an event that the source
        // has yet to turn into a message.
        pump_source(queue);
        std::unique_lock guard(queue.lock);
        SteadyClock::time_point next_due;
        Taken taken = take(queue, filter, message, next_due);
        // Only the quit flag gives false; a message posted with the number WM_QUIT counts as an
        // ordinary one.
        if (taken != Taken::Nothing)
            return taken == Taken::Message;
        if (queue.quit) {
            // The filter does not admit the quit: report it and leave it for the main loop.
            message = Message { NO_WINDOW, WM_QUIT, static_cast<uintptr_t>(queue.exit_code), 0, tick_count() };
            return false;
        }
        // A posted message that the filter refuses also ends this sleep; the next round leaves it
        // queued and sleeps again.
        sleep_until(queue, guard, next_due);
    }
}

bool wait_message(int timeout_ms)
{
    auto& queue = *current_queue();
    const auto until = timeout_ms < 0 ? SteadyClock::time_point::max() : SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pump_source(queue);
        std::unique_lock guard(queue.lock);
        // No filter applies here, so a caller that then reads with a narrow filter may find
        // nothing for it.
        if (!queue.posted.empty() || queue.quit)
            return true;
        auto now = SteadyClock::now();
        auto next_due = until;
        // Timers are checked before the time limit, so a limit of 0 still reports one that is
        // already due. With a limit of 500 ms and a timer due in 200, the sleep lasts 200 ms and
        // the next round returns true.
        for (const auto& timer : queue.timers) {
            if (timer.due <= now)
                return true;
            next_due = std::min(next_due, timer.due);
        }
        if (until <= now)
            return false;
        sleep_until(queue, guard, next_due);
    }
}

bool translate_message(const Message&)
{
    return false;
}

intptr_t dispatch_message(const Message& message)
{
    if (message.window == NO_WINDOW)
        return 0;
    return send_message(message.window, message.number, message.wparam, message.lparam);
}

// ---- timers -----------------------------------------------------------------------------------

bool set_timer(WindowHandle window, uintptr_t id, uint32_t period_ms)
{
    auto owner = owner_of(window);
    // Compares the queues themselves: a window of another thread is refused, so a timer sits only
    // in its owner's queue.
    if (!owner || owner != current_queue())
        return false;
    // A period of 0 would leave the timer due again at every look, and wait_message would never
    // sleep.
    period_ms = std::max<uint32_t>(period_ms, 1);
    auto due = SteadyClock::now() + std::chrono::milliseconds(period_ms);
    std::lock_guard guard(owner->lock);
    // Window and id together identify a timer. Restarting one changes it in place, so it keeps its
    // rank among timers due at the same instant.
    auto existing = std::find_if(owner->timers.begin(), owner->timers.end(),
        [&](const WindowTimer& timer) { return timer.window == window && timer.id == id; });
    if (existing != owner->timers.end()) {
        existing->period_ms = period_ms;
        existing->due = due;
    } else {
        owner->timers.push_back(WindowTimer { window, id, period_ms, due });
    }
    // A sleeping get_message must look at the new due time.
    owner->wake.notify_one();
    return true;
}

bool kill_timer(WindowHandle window, uintptr_t id)
{
    auto& queue = *current_queue();
    std::lock_guard guard(queue.lock);
    // Searches the calling thread's queue only, so for a window of another thread it finds nothing
    // and returns false.
    return std::erase_if(queue.timers, [&](const WindowTimer& timer) { return timer.window == window && timer.id == id; }) > 0;
}

// ---- the outside event source -----------------------------------------------------------------

void set_event_source(EventSource* source)
{
    auto& queue = *current_queue();
    // Waits for a wake() that enqueue() is running under this lock; once this call returns, no
    // other thread can reach the previous source through the queue.
    std::lock_guard guard(queue.lock);
    queue.source = source;
}

}
