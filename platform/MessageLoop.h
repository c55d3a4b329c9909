#pragma once
// The thread message queue, windows with window procedures, window timers and the quit message:
// the small message loop that both programs run on their main thread.
//
// Every thread that uses these calls gets a queue of its own the first time it does. A window
// belongs to the thread that created it; posting to it (from any thread) puts the message into
// that thread's queue, and dispatching it on that thread calls the window's procedure. Window
// timers and the quit message are not queued: they are produced when the queue is read and no
// posted message matches, so they never crowd out posted messages. Waiting sleeps in the kernel
// (a condition variable, or the installed EventSource), never in a polling loop.
//
// Sections: message numbers, messages and windows, window classes and windows, posting,
// reading, timers, the outside event source.

#include <cstdint>
#include <string>

namespace platform {

// ---- message numbers (the numbers of the device's window system) ----------------------------

inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_SETTINGCHANGE = 0x001A;
inline constexpr uint32_t WM_COPYDATA = 0x004A;
inline constexpr uint32_t WM_HELP = 0x0053;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_CTLCOLOREDIT = 0x0133;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
inline constexpr uint32_t WM_HOTKEY = 0x0312;
// The first number programs may give their own messages (0x405, 0x421, 0x422, ...).
inline constexpr uint32_t WM_USER = 0x0400;

// ---- messages and windows ---------------------------------------------------------------------

// A window handle; 0 is no window. Handles are never reused within a process, so a handle kept
// by a worker thread after its window was destroyed only makes posting fail.
using WindowHandle = uint32_t;
inline constexpr WindowHandle NO_WINDOW = 0;

struct Message {
    WindowHandle window { NO_WINDOW }; // NO_WINDOW for thread messages and the quit message
    uint32_t number { WM_NULL };
    uintptr_t wparam { 0 };
    intptr_t lparam { 0 };
    uint32_t time { 0 }; // the tick count when the message was posted (or the timer fired, or its event happened)
};

using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam);

// What every message a window procedure does not answer itself is handed to; answers 0.
intptr_t default_window_procedure(WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam);

// ---- window classes and windows ---------------------------------------------------------------

struct WindowClass {
    std::string name;
    uint32_t style { 0 };
    WindowProcedure procedure { nullptr };
};

// Registers a class for the whole process. False when the name is empty, the procedure is
// missing or a class of that name is already registered.
bool register_window_class(const WindowClass& window_class);
bool unregister_window_class(const std::string& name);

// Creates a window of a registered class owned by the calling thread and sends it WM_CREATE.
// NO_WINDOW when the class is unknown.
WindowHandle create_window(const std::string& class_name, const std::string& title, uint32_t style = 0);

// Sends WM_DESTROY, then forgets the window: its timers stop and its queued messages are dropped.
// Only the owning thread may destroy a window. False when the window does not exist.
bool destroy_window(WindowHandle window);

bool is_window(WindowHandle window);
std::string window_class_name(WindowHandle window);

// One pointer-sized value per window for its procedure's own use (where it finds its object).
void set_window_data(WindowHandle window, void* data);
void* window_data(WindowHandle window);

// ---- posting ----------------------------------------------------------------------------------

// Puts a message into the queue of the thread that owns the window; any thread may call it.
// False when the window does not exist.
bool post_message(WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam);
// The same, for an event that happened before it is posted: `time` is the tick count when it
// happened (an input event read late keeps the time it was made).
bool post_message_at(WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam, uint32_t time);

// Puts a message without a window into the calling thread's own queue.
void post_thread_message(uint32_t number, uintptr_t wparam, intptr_t lparam);

// Asks the calling thread's loop to end: once no posted message is left, reading the queue
// yields WM_QUIT with the exit code as wparam.
void post_quit_message(int exit_code);

// Calls the window's procedure at once on the calling thread and returns its answer (0 when
// the window does not exist).
intptr_t send_message(WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam);

// ---- reading ----------------------------------------------------------------------------------
// A filter selects messages for one window (NO_WINDOW: any) whose numbers lie in
// [first, last] (both 0: any number). Messages are taken in the order they were posted.

// Removes the first matching message into `message` without waiting. False when there is none.
// A pending quit is returned (as WM_QUIT) only when the filter admits WM_QUIT.
bool peek_message(Message& message, WindowHandle window = NO_WINDOW, uint32_t first = 0, uint32_t last = 0);

// Waits for the first matching message and removes it. Returns false, with `message` set to
// WM_QUIT, when the thread has been asked to quit; a quit that the filter does not admit is
// left pending, so the thread's main loop still sees it.
bool get_message(Message& message, WindowHandle window = NO_WINDOW, uint32_t first = 0, uint32_t last = 0);

// Sleeps until a posted message, the quit, a due window timer or an event of the outside source
// waits to be read, or until `timeout_ms` passes (-1: no limit); takes nothing. True when
// something waits (a loop that has nothing to do until then sleeps here instead of polling).
bool wait_message(int timeout_ms);

// Keys turn into characters here on the device. Here the outside event source posts WM_CHAR
// itself (the desktop delivers text apart from key presses), so nothing is added; returns false.
bool translate_message(const Message& message);

// Calls the procedure of the message's window and returns its answer; 0 for thread messages
// and for windows that no longer exist.
intptr_t dispatch_message(const Message& message);

// ---- timers -----------------------------------------------------------------------------------

// Starts (or restarts) timer `id` of a window of the calling thread: every `period_ms` the
// window's procedure receives WM_TIMER with the id as wparam. Periods below 1 ms count as 1 ms.
bool set_timer(WindowHandle window, uintptr_t id, uint32_t period_ms);
bool kill_timer(WindowHandle window, uintptr_t id);

// ---- the outside event source -----------------------------------------------------------------

// An outside source of events (Weather's SDL event queue) joined to the calling thread's loop.
// Before the loop looks at its own messages it lets the source post whatever waits; and the
// source does the loop's sleeping, so that it can wake on its own events too.
class EventSource {
public:
    virtual ~EventSource() = default;
    // Posts every event that waits now as messages (post_message, post_thread_message); never
    // blocks. Called with no lock of the loop held.
    virtual void pump() = 0;
    // Sleeps until an event of the source arrives, wake() is called, or `timeout_ms` passes
    // (-1: no limit). A wake() that comes before the sleep must end the next sleep at once.
    virtual void wait(int timeout_ms) = 0;
    // Called from any thread when a message was posted to the thread while it sleeps in wait().
    // It runs under the loop's lock, so it must not take a lock that pump() holds while it posts.
    virtual void wake() = 0;
};

// Joins a source to the calling thread's loop (nullptr detaches it). The source is not owned.
void set_event_source(EventSource* source);

}
