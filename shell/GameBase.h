#pragma once
// The window side of the application shell: the single-instance check, the one window (an SDL
// window here, with a window of the message loop whose procedure gets its messages), the main
// loop that also paces the frames, and the two ways of putting pixels on the screen:
//
//   display mode  normal running: frames are composed into the display's back buffer and
//                 swapped to the window whenever something changed. A turn that drew nothing
//                 while nothing moves waits for the next message, input or timer, or for the
//                 tick the screen asks for (IdleWait.h); while something moves it sleeps 10 ms.
//   window mode   while text entry is open (or no display exists): a 40 ms timer ticks the
//                 application and repaints the whole window, with the edit box over its node;
//                 while nothing changes the timer slows to the idle wait's pace.
//
// Sections of GameBase.cpp: the single-instance check, construction, output modes, the usable
// area and layout, the window procedure. The main loop and its frames are in MainLoop.cpp, the
// translation of input messages in InputTranslation.cpp, the edit box over an edit node in
// EditHost.cpp; every SDL call goes through SdlScreen, SdlEventSource or SdlSession.

#include "platform/MessageLoop.h"
#include "platform/NamedMutex.h"
#include "render/Geometry.h"
#include "render/PixelBuffer.h"
#include "runtime/FrameworkApplication.h"
#include "runtime/String.h"
#include "shell/Display.h"
#include "shell/EditHost.h"
#include "shell/IdleWait.h"
#include "skin/DisplayInfo.h"
#include "skin/KeyCode.h"

#include <cstdint>
#include <memory>
#include <vector>

class EditBox;
class InstanceListener;
class Node;
class ScreenRecorder;
class SdlEventSource;
class SdlScreen;
class TextWidget;
class WhileWindowOpens;

namespace tavlo {
class Application;
}

class GameBase : public framework::Application {
public:
    // The message that delivers a waiting command line to the listener.
    static constexpr uint32_t COMMAND_LINE_MESSAGE = platform::WM_USER + 34;
    // The window timer of window mode.
    static constexpr uintptr_t REPAINT_TIMER = 1;
    static constexpr uint32_t REPAINT_PERIOD_MS = 40;
    // The settings-change codes that mean the display may have changed.
    static constexpr uintptr_t RESET_CODE = 0x3002;
    static constexpr uintptr_t WORK_AREA_CODE = 47;
    static constexpr uintptr_t INPUT_PANEL_CODE = 224;
    // The registry value (maker key) that keeps whether the input panel was up at the last edit.
    static constexpr char16_t SIP_PREFERENCE_VALUE[] = u"SIPPreference";
    // The text a second copy sends for an empty command line.
    static constexpr char16_t EMPTY_COMMAND_LINE[] = u"%CommandLineEmpty%";

    // True when another copy runs and was handed the command line; the caller then exits.
    // Otherwise the single-instance mutex stays held until this copy's window exists.
    static bool show_running_instance_open_bracket(const String& command_line, const String& application_name);

    // `loading`, when given, is the start's work running beside the window's opening; it is
    // waited for before the program ends for want of a display.
    GameBase(const String& name, tavlo::Application& application, WhileWindowOpens* loading = nullptr);
    ~GameBase();

    // The process-wide window object, or none.
    static GameBase* instance() { return s_game_base; }

    // The main loop; returns the quit message's exit code.
    int run();
    // One time step and, when needed, one drawn frame. False when nothing needed drawing.
    bool frame();
    // The longest step of a busy turn: a turn that took longer (the machine stalled) moves
    // everything by this much only.
    static constexpr double BUSY_STEP_LIMIT = 0.1;
    // The clamped time step between two tick counts: 0.001 ... `longest` seconds.
    static double time_step(uint32_t last_tick, uint32_t now, double longest = BUSY_STEP_LIMIT);

    void use_display(int orientation);
    void use_window(bool show_taskbar);
    void set_input_exclusive(bool exclusive);
    DisplayInfo screen_rect() const;
    void ResolutionChanged();
    // Where the window is on the screen ((0, 0) without one).
    Point window_origin() const;

    // Text entry over an edit node (none closes it).
    void set_edit(Node* node, EditBoxUse use);

    static intptr_t window_procedure(platform::WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam);

    platform::WindowHandle window() const { return m_window; }
    SdlScreen* screen() const { return m_screen.get(); }
    Display* display() const { return m_display.get(); }
    bool window_mode() const { return m_window_mode; }
    bool inactive() const { return m_inactive; }
    Node* edit_node() const { return m_edit_node; }
    EditBox* edit_box() const { return m_edit_box.get(); }
    bool input_panel_up() const { return m_input_panel_up; }
    // The input panel's state (a desktop has none; the bookkeeping of the preference stays).
    void set_input_panel_up(bool up) { m_input_panel_up = up; }
    ScreenRecorder* recorder() const { return m_recorder.get(); }
    const std::vector<String>& command_lines() const { return m_command_lines; }
    const platform::Message& message() const { return m_message; }

    // How idle turns pass (WEATHER_IDLE_LOOP chooses at construction).
    void set_idle_loop(IdleLoop loop) { m_idle_loop = loop; }
    // The window-mode timer's period now (40 ms while something changes).
    uint32_t repaint_period() const { return m_repaint_period; }

    // Tests drive the clock of the time steps.
    void set_clock_for_testing(uint32_t (*clock)()) { m_clock = clock; }

private:
    intptr_t handle(uint32_t number, uintptr_t wparam, intptr_t lparam);
    void layout_window();
    void create_display();
    void take_startup_snapshot();
    // The clamped step since the last one, which it then ends (the loop's and the timer's).
    double next_time_step();
    // After a wait that input or a timer ended: the next step is at most one busy turn long.
    void start_step_from_wake();
    // After a wait of `waited_ms` that ran its full time: the next step may be that long.
    void step_after_idle_wait(uint32_t waited_ms);
    void paint();
    void set_repaint_period(uint32_t period_ms);
    // Window mode: a tick, and a repaint when something changed (always with the plain loop).
    void on_repaint_timer();
    void on_key_message(uint32_t number, uintptr_t wparam, intptr_t lparam);
    void on_char_message(uintptr_t wparam, intptr_t lparam);
    void on_stylus_message(uint32_t number, intptr_t lparam);
    // Whether the edit box is over the node it was over before, or has just come to a new one
    // (which gives it the node's colours and font and puts the caret at the end).
    enum class EditNode { Same, New };
    void refresh_edit(EditNode edit_node);
    void on_edit_changed();
    int event_time() const;

    // Where the last pen release was: none yet.
    static constexpr Point NO_RELEASE { -1000000, -1000000 };

    static inline GameBase* s_game_base { nullptr };
    // Held from the single-instance check until the window exists.
    static inline std::unique_ptr<platform::NamedMutex> s_instance_mutex;

    tavlo::Application& m_application;
    platform::Message m_message;
    platform::WindowHandle m_window { platform::NO_WINDOW };
    std::unique_ptr<SdlScreen> m_screen;
    std::unique_ptr<SdlEventSource> m_event_source;
    std::unique_ptr<InstanceListener> m_instance_listener;
    std::unique_ptr<EditBox> m_edit_box;
    // The Control key is down (its own key messages say so): the edit box's shortcuts.
    bool m_control_held { false };
    // The caret area the input method was last told of.
    Rect m_text_input_caret;
    bool m_inactive { false };
    Point m_last_release { NO_RELEASE };
    bool m_captured { false };
    Node* m_edit_node { nullptr };
    uint32_t m_sip_preference { 0 };
    bool m_input_panel_up { false };
    int m_menu_bar_height { 0 };
    uint32_t (*m_clock)() { nullptr };
    uint32_t m_last_tick { 0 };
    // The longest the next step may be (BUSY_STEP_LIMIT, or the wait before it).
    double m_step_limit { BUSY_STEP_LIMIT };
    std::unique_ptr<Display> m_display;
    bool m_window_mode { true };
    bool m_show_taskbar { true };
    bool m_exclusive_input { true };
    Display::Parameters m_display_parameters { 0, 0, 0, 1 };
    std::unique_ptr<PixelBuffer> m_gdi_buffer;
    std::vector<String> m_command_lines;
    DisplayInfo m_display_description;
    std::unique_ptr<ScreenRecorder> m_recorder;
    bool m_sdl_started { false };
    IdleLoop m_idle_loop { IdleLoop::Wait };
    uint32_t m_repaint_period { REPAINT_PERIOD_MS };
};
