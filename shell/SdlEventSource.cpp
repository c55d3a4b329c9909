#include "shell/SdlEventSource.h"

#include "platform/Clock.h"
#include "runtime/String.h"
#include "shell/SdlKeys.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstring>
#include <memory>

using namespace platform;

namespace {

// Packs y into the upper and x into the lower 16 bits: x 3, y 2 gives 0x00020003. The masks stop a
// negative x from overwriting y; the receiver must read each half as signed to get it back.
intptr_t point_parameter(int x, int y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(y) & 0xFFFF) << 16 | (static_cast<uint32_t>(x) & 0xFFFF));
}

// The control character the device's key translation adds for a key, or 0.
uintptr_t control_character(int virtual_key)
{
    switch (virtual_key) {
    case 8: return 8;
    case 9: return 9;
    case 13: return 13;
    default: return 0;
    }
}

// A mouse event that SDL made of a server event (the touches it turns into mouse events come
// from elsewhere).
bool made_by_the_pointer(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.which != SDL_TOUCH_MOUSEID;
    case SDL_MOUSEMOTION:
        return event.motion.which != SDL_TOUCH_MOUSEID;
    default:
        return false;
    }
}

}

// An event taken from SDL's queue; a mouse event made from a server event carries that
// event's stamp.
struct SdlEventSource::Taken {
    SDL_Event event;
    std::optional<uint32_t> stamp;
};

SdlEventSource::SdlEventSource(WindowHandle window, uint32_t sdl_window_id)
    : m_window(window)
    , m_sdl_window_id(sdl_window_id)
    , m_wake_event(SDL_RegisterEvents(1))
{
    SDL_StartTextInput();
    // Under X11 the server's own events say when they were made.
    const char* driver = SDL_GetCurrentVideoDriver();
    m_reads_desktop_times = driver && std::strcmp(driver, "x11") == 0;
    if (m_reads_desktop_times)
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

SdlEventSource::~SdlEventSource()
{
    if (m_reads_desktop_times)
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    SDL_StopTextInput();
}

void SdlEventSource::pump()
{
    // One look at the desktop's events, then everything queued is taken in batches (polling
    // one event at a time would look at the desktop again for each). Under X11 SDL hands over
    // each server event just before what it makes of it: a mouse event takes the stamp of the
    // button or pointer event before it. Times are given out once every event is in (see
    // DesktopEventClock).
    SDL_PumpEvents();
    m_taken.clear();
    std::optional<uint32_t> stamp;
    SDL_Event events[32];
    for (;;) {
        int count = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (int i = 0; i < count; ++i) {
            const SDL_Event& event = events[i];
            if (event.type == SDL_SYSWMEVENT) {
                // Its message lives only until the next look at the queue.
                stamp = pointer_stamp(event.syswm.msg);
                continue;
            }
            m_taken.push_back(Taken { event, made_by_the_pointer(event) ? stamp : std::nullopt });
            stamp.reset();
        }
        if (count < 32)
            break;
    }
    const uint32_t now = tick_count();
    for (const Taken& taken : m_taken)
        if (taken.stamp)
            m_desktop_clock.saw(*taken.stamp, now);
    for (const Taken& taken : m_taken)
        post_event(taken);
}

std::optional<uint32_t> SdlEventSource::pointer_stamp(const SDL_SysWMmsg* message)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!message || message->subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    const XEvent& event = message->msg.x11.event;
    if (event.type == ButtonPress || event.type == ButtonRelease)
        return static_cast<uint32_t>(event.xbutton.time);
    if (event.type == MotionNotify)
        return static_cast<uint32_t>(event.xmotion.time);
#else
    (void)message;
#endif
    return std::nullopt;
}

uint32_t SdlEventSource::time_of(const Taken& taken) const
{
    return taken.stamp ? m_desktop_clock.tick_of(*taken.stamp) : tick_count();
}

void SdlEventSource::wait(int timeout_ms)
{
    // The event stays in the queue: pump() takes it on the next turn.
    if (timeout_ms < 0)
        SDL_WaitEvent(nullptr);
    else
        SDL_WaitEventTimeout(nullptr, timeout_ms);
}

void SdlEventSource::wake()
{
    // SDL's queue has a lock of its own, which pump() never holds while it posts.
    SDL_Event event {};
    // post_event() has no case for this type, so the event ends a wait without producing a
    // message.
    event.type = m_wake_event;
    SDL_PushEvent(&event);
}

void SdlEventSource::post_event(const Taken& taken)
{
    const SDL_Event& event = taken.event;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int virtual_key = virtual_key_from_sdl(event.key.keysym.sym);
        bool down = event.type == SDL_KEYDOWN;
        uint32_t lparam = 1 | (static_cast<uint32_t>(event.key.keysym.scancode & 0xFF) << 16);
        if (!down)
            lparam |= 0xC0000000u;
        else if (event.key.repeat)
            lparam |= 0x40000000u;
        post_message(m_window, down ? WM_KEYDOWN : WM_KEYUP, static_cast<uintptr_t>(virtual_key), static_cast<int32_t>(lparam));
        if (down && control_character(virtual_key))
            post_message(m_window, WM_CHAR, control_character(virtual_key), static_cast<int32_t>(lparam));
        break;
    }
    case SDL_TEXTINPUT:
        for (char16_t unit : from_utf8(event.text.text))
            post_message(m_window, WM_CHAR, unit, 1);
        break;
    case SDL_TEXTEDITING: {
        auto composition = std::make_unique<String>(from_utf8(event.edit.text));
        if (post_message(m_window, WM_IME_COMPOSITION, 0, reinterpret_cast<intptr_t>(composition.get())))
            composition.release();
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            m_button_down = true;
            post_message_at(m_window, WM_LBUTTONDOWN, 1, point_parameter(event.button.x, event.button.y), time_of(taken));
        }
        break;
    case SDL_MOUSEMOTION:
        if (m_button_down)
            post_message_at(m_window, WM_MOUSEMOVE, 1, point_parameter(event.motion.x, event.motion.y), time_of(taken));
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && m_button_down) {
            m_button_down = false;
            post_message_at(m_window, WM_LBUTTONUP, 0, point_parameter(event.button.x, event.button.y), time_of(taken));
        }
        break;
    case SDL_MOUSEWHEEL: {
        int notches = event.wheel.x - event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        if (notches != 0)
            post_message(m_window, WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<intptr_t>(notches)), 0);
        break;
    }
    case SDL_WINDOWEVENT:
        if (event.window.windowID != m_sdl_window_id)
            break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            post_message(m_window, WM_ACTIVATE, 1, 0);
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            post_message(m_window, WM_ACTIVATE, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The desktop took the pointer away in the middle of a gesture.
            if (m_captured || m_button_down) {
                m_button_down = false;
                post_message(m_window, WM_CAPTURECHANGED, 0, 0);
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            post_message(m_window, WM_SETTINGCHANGE, WORK_AREA_CODE, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            post_message(m_window, WM_PAINT, 0, 0);
            break;
        default:
            break;
        }
        break;
    case SDL_QUIT:
        // Closing the one window (or a termination signal) ends in this event.
        post_message(m_window, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}
