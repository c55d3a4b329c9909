#pragma once
// The SDL event queue as the outside event source of the main thread's message loop. Each SDL
// event becomes the window message the device would have sent to the main window:
//
//   key down / up          WM_KEYDOWN / WM_KEYUP, wparam the device's virtual key, lparam with
//                          bit 30 set for a repeat of a held key (and bits 30, 31 for key up)
//   text input             WM_CHAR for each UTF-16 unit of the typed UTF-8 text; Return, Tab
//                          and Backspace presses also give their control characters, as the
//                          device's key translation does
//   text editing           WM_IME_COMPOSITION with the input method's unfinished text (lparam
//                          a new String, which the window procedure owns)
//   left button / touch    WM_LBUTTONDOWN, WM_MOUSEMOVE (while the button is held: a stylus
//                          touches or it does not), WM_LBUTTONUP; lparam holds x in the low
//                          and y in the high 16 bits. SDL turns touches into these itself.
//                          Under X11 their time is when the server made the event (a gesture
//                          read all at once after a busy moment keeps its speed), else when
//                          it was read.
//   window shown/restored  WM_ACTIVATE 1; minimized or hidden: WM_ACTIVATE 0
//   mouse wheel            WM_MOUSEWHEEL, wparam the notches as a signed number: positive for
//                          the next item (wheel turned toward the user, or to the right)
//   focus lost             WM_CAPTURECHANGED while the pointer is captured
//   resized                WM_SETTINGCHANGE with the work-area code 47 (a resolution change)
//   exposed                WM_PAINT
//   quit (window closed)   WM_CLOSE
//
// The source also does the loop's sleeping, on SDL's wait, and is woken by an SDL user event.

#include "platform/MessageLoop.h"
#include "shell/DesktopEventClock.h"

#include <cstdint>
#include <optional>
#include <vector>

struct SDL_SysWMmsg;

class SdlEventSource final : public platform::EventSource {
public:
    // The input method's composition changed (the device's message number for it).
    static constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
    static constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
    // The settings-change code a resized window reports.
    static constexpr uintptr_t WORK_AREA_CODE = 47;

    SdlEventSource(platform::WindowHandle window, uint32_t sdl_window_id);
    ~SdlEventSource() override;

    void pump() override;
    void wait(int timeout_ms) override;
    void wake() override;

    // The pointer is captured from a button press until its release (or a lost capture).
    void set_captured(bool captured) { m_captured = captured; }

private:
    struct Taken;
    // The stamp of a server's button or pointer event, if the message is one.
    static std::optional<uint32_t> pointer_stamp(const SDL_SysWMmsg* message);
    // When the event happened: from the server's stamp where it has one, else now.
    uint32_t time_of(const Taken& taken) const;
    void post_event(const Taken& taken);

    platform::WindowHandle m_window;
    uint32_t m_sdl_window_id;
    uint32_t m_wake_event;
    bool m_button_down { false };
    bool m_captured { false };
    bool m_reads_desktop_times { false };
    DesktopEventClock m_desktop_clock;
    std::vector<Taken> m_taken;
};
