#pragma once
// Active objects: how work that completes on another thread, or a timer, comes back to the
// main thread. An object marks itself active when it starts waiting (set_active); whoever
// completes the wait, on any thread, notifies the scheduler (notify); the scheduler then runs
// the object's RunL on the main thread while that thread dispatches its messages. The
// scheduler sits on a hidden window of the main thread: message 0x405 wakes it for the ready
// objects, window timer 1 for its one-shot timers.
//
// Misuse (notifying an object that is not waiting, making one active twice, destroying one
// that is still active, ending the scheduler while objects are active) is a programming error
// and ends the process through fatal_error.
//
// Sections: CActive, CActiveScheduler, ActiveTimer and its owner.

#include "platform/MessageLoop.h"
#include "runtime/String.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class ActiveTimer;

// ---- CActive ----------------------------------------------------------------------------------

class CActive {
public:
    // Takes the next id of the process-wide count, which starts at 1.
    CActive();
    // Owners Cancel an object that may still be active before they destroy it.
    virtual ~CActive();
    CActive(const CActive&) = delete;
    CActive& operator=(const CActive&) = delete;

    // The completion handler, run by the scheduler on the main thread.
    virtual void RunL() = 0;
    // Asks whatever the object waits for to finish now; Cancel then waits for its notify.
    virtual void DoCancel() = 0;

    int32_t id() const { return m_id; }
    bool is_active() const { return m_active.load(); }

private:
    friend class CActiveScheduler;
    // Read by notify on other threads; written on the main thread.
    std::atomic<bool> m_active { false };
    int32_t m_id;
};

// ---- CActiveScheduler -------------------------------------------------------------------------

class CActiveScheduler {
public:
    // The message that tells the hidden window that objects are ready.
    static constexpr uint32_t WAKE_UP_MESSAGE = platform::WM_USER + 5;
    // The hidden window's timer that all one-shot timers share.
    static constexpr uintptr_t TIMER_ID = 1;

    // Registers the hidden window's class, "CActive" + the application's window class name,
    // and creates the hidden window on the calling thread, which becomes the main thread.
    explicit CActiveScheduler(const String& application_class_name);
    ~CActiveScheduler();
    CActiveScheduler(const CActiveScheduler&) = delete;
    CActiveScheduler& operator=(const CActiveScheduler&) = delete;

    // The process's one scheduler (owned by its Application).
    static CActiveScheduler& instance();
    static bool exists() { return s_instance != nullptr; }

    // Main thread: the object starts waiting.
    void set_active(CActive& object);
    // Any thread: the object's wait is over; its RunL runs at the next dispatch.
    void notify(CActive& object);
    // Main thread (the hidden window's procedure): runs every ready object, in notification
    // order, including objects that the RunL calls themselves notify.
    void process_actives();
    // Main thread: if the object is active, asks it to finish (DoCancel) and waits until it has
    // been notified, then drops it without running RunL. Returns at once for an idle object.
    void Cancel(CActive& object);

    // Main thread: (re)starts a one-shot timer; the delay is rounded to the nearest millisecond.
    void start_timer(ActiveTimer& timer, double seconds);
    // Main thread: moves due timers to the ready list and arms window timer 1 for the nearest
    // of the others.
    void rescan_timers();

    int32_t active_counter() const { return m_active_counter.load(); }
    platform::WindowHandle window() const { return m_window; }
    const std::string& window_class_name() const { return m_class_name; }

private:
    static intptr_t window_procedure(platform::WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam);

    static inline CActiveScheduler* s_instance { nullptr };

    std::mutex m_lock;                     // guards m_ready
    std::atomic<int32_t> m_active_counter { 0 };
    std::deque<CActive*> m_ready;          // notified, waiting for RunL, in notification order
    std::vector<ActiveTimer*> m_timers;    // started and not yet due, in start order
    std::string m_class_name;
    platform::WindowHandle m_window { platform::NO_WINDOW };
};

// ---- ActiveTimer and its owner ----------------------------------------------------------------

class ActiveTimerClient {
public:
    virtual ~ActiveTimerClient() = default;
    // The timer is due. The client may destroy the timer's owner from here.
    virtual void on_timer() = 0;
};

// A one-shot timer: an active object that the scheduler notifies when its due time has come.
class ActiveTimer final : public CActive {
public:
    explicit ActiveTimer(ActiveTimerClient* client) : m_client(client) { }

    void RunL() override;
    // Makes the timer due now, so the Cancel that called it completes at once.
    void DoCancel() override;

    // The tick count (milliseconds, wrapping at 32 bits) at which the timer is due.
    uint32_t due() const { return m_due; }

private:
    friend class CActiveScheduler;
    ActiveTimerClient* m_client;
    uint32_t m_due { 0 };
};

// Holds one ActiveTimer for its client.
class ActiveTimerOwner {
public:
    explicit ActiveTimerOwner(ActiveTimerClient* client);
    // Stops the timer first, so its client is never called afterwards.
    ~ActiveTimerOwner();
    ActiveTimerOwner(const ActiveTimerOwner&) = delete;
    ActiveTimerOwner& operator=(const ActiveTimerOwner&) = delete;

    // Starts the timer to fire once after `seconds`; restarts it when it runs.
    void start(double seconds);
    // Stops the timer without calling the client; nothing happens when it does not run.
    void stop();
    bool is_running() const { return m_timer->is_active(); }

private:
    std::unique_ptr<ActiveTimer> m_timer;
};
