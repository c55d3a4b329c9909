// Input for the application: the window's key, character and stylus messages become the skin
// engine's key, text and pointer events (with the event time, the pointer capture and the
// double-release filter the device had).

#include "shell/GameBase.h"

#include "platform/Clock.h"
#include "shell/Application.h"
#include "shell/EditBox.h"
#include "shell/ScreenRecorder.h"
#include "shell/SdlEventSource.h"

using namespace platform;

// ---- input ------------------------------------------------------------------------------------

int GameBase::event_time() const
{
    // While recording, time runs as slowly as the 40 ms steps do against the real frame rate.
    if (m_recorder)
        return static_cast<int>(m_message.time * 0.16);
    return static_cast<int>(m_message.time);
}

void GameBase::on_key_message(uint32_t number, uintptr_t wparam, intptr_t lparam)
{
    int virtual_key = number == WM_HOTKEY ? static_cast<int>((static_cast<uint32_t>(lparam) >> 16) & 0xFFFF)
                                          : static_cast<int>(wparam);
    KeyCode code = map_virtual_key(virtual_key);
    const char* label = number == WM_KEYDOWN ? "WM_KEYDOWN = " : number == WM_KEYUP ? "WM_KEYUP = " : "WM_HOTKEY = ";
    get_log() << label << static_cast<int32_t>(wparam) << "(" << key_name(code) << ")"
              << " lParam=" << static_cast<int32_t>(lparam) << " ticks=" << static_cast<int32_t>(tick_count()) << "\n";
    if (number == WM_HOTKEY) {
        KeyEvent event { code, (lparam & 0x1000) == 0, true };
        m_application.on_key(event);
        return;
    }
    constexpr int VK_CONTROL = 17;
    if (virtual_key == VK_CONTROL)
        m_control_held = number == WM_KEYDOWN;
    // The edit box has the keyboard while it is open; keys it has no use for go on.
    const EditBox::Control control = m_control_held ? EditBox::Control::Held : EditBox::Control::Up;
    if (m_edit_box && m_edit_box->takes_key(virtual_key, control)) {
        if (number == WM_KEYDOWN) {
            m_edit_box->on_key(virtual_key, control);
            if (m_edit_box->take_change())
                on_edit_changed();
            m_application.set_redraw();
        }
        return;
    }
    KeyEvent event;
    event.key = code;
    event.pressed = number == WM_KEYDOWN;
    event.first = number == WM_KEYUP || (lparam & 0x40000000) == 0;
    tavlo::ApplicationListener* listener = m_application.listener();
    if (!listener || !listener->on_key(event))
        m_application.on_key(event);
}

void GameBase::on_char_message(uintptr_t wparam, intptr_t lparam)
{
    char16_t character = static_cast<char16_t>(wparam & 0xFFFF);
    String text(1, character);
    get_log() << "WM_CHAR=" << text << " lParam=" << static_cast<int32_t>(lparam) << " ticks=" << static_cast<int32_t>(tick_count()) << "\n";
    if (m_edit_box) {
        if (m_edit_box->on_char(character) && m_edit_box->take_change())
            on_edit_changed();
        m_application.set_redraw();
        return;
    }
    if (character >= 32)
        m_application.on_char(text);
}

void GameBase::on_stylus_message(uint32_t number, intptr_t lparam)
{
    int x = static_cast<int16_t>(lparam & 0xFFFF);
    int y = static_cast<int16_t>((lparam >> 16) & 0xFFFF);
    switch (number) {
    case WM_LBUTTONDOWN: {
        m_last_release = NO_RELEASE;
        m_captured = true;
        if (m_event_source)
            m_event_source->set_captured(true);
        ButtonEvent event { x, y, event_time(), true, false };
        if (m_recorder)
            m_recorder->on_pen_down(event);
        m_application.on_pointer_button(event);
        break;
    }
    case WM_MOUSEMOVE: {
        MoveEvent event { x, y, event_time() };
        if (m_recorder)
            m_recorder->on_pen_move(x, y);
        m_application.on_pointer_move(event);
        break;
    }
    case WM_LBUTTONUP:
        m_last_release = Point { x, y };
        if (m_recorder)
            m_recorder->on_pen_up(x, y);
        // Releasing the capture is what ends the gesture (the capture-change message).
        if (m_captured) {
            m_captured = false;
            if (m_event_source)
                m_event_source->set_captured(false);
            send_message(m_window, WM_CAPTURECHANGED, 0, 0);
        }
        break;
    case WM_CAPTURECHANGED: {
        m_captured = false;
        if (m_event_source)
            m_event_source->set_captured(false);
        ButtonEvent event { m_last_release.x, m_last_release.y, event_time(), false, m_last_release == NO_RELEASE };
        m_application.on_pointer_button(event);
        break;
    }
    default:
        break;
    }
}
