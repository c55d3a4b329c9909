#include "shell/GameBase.h"

#include "platform/Clock.h"
#include "render/CopyBlender.h"
#include "render/RenderSurface.h"
#include "runtime/Log.h"
#include "runtime/Paths.h"
#include "runtime/Registry.h"
#include "shell/Application.h"
#include "shell/DisplayReader.h"
#include "shell/EditBox.h"
#include "shell/InstanceChannel.h"
#include "shell/ScreenRecorder.h"
#include "shell/SdlEventSource.h"
#include "shell/SdlScreen.h"
#include "shell/SdlSession.h"
#include "shell/WhileWindowOpens.h"
#include "skin/EditWidget.h"
#include "skin/Node.h"
#include "skin/TextWidget.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace platform;

namespace {


int32_t ticks()
{
    return static_cast<int32_t>(tick_count());
}

std::vector<uint8_t> utf16_bytes(const String& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

String utf16_text(const std::vector<uint8_t>& bytes)
{
    String text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    return text;
}

}

// ---- the single-instance check ----------------------------------------------------------------

bool GameBase::show_running_instance_open_bracket(const String& command_line, const String& application_name)
{
    get_log() << "Application::show_running_instance_open_bracket cmd_line=" << command_line << "\n";
    String class_name = u"MorvaneClass_" + application_name;
    s_instance_mutex = std::make_unique<NamedMutex>(to_utf8(class_name));
    if (!s_instance_mutex->is_open()) {
        s_instance_mutex.reset();
        get_log() << "Application::show_running_instance_open_bracket mutex==0\n";
        return false;
    }
    // A first copy gets the mutex at once and keeps it until its window listens; a second one
    // started meanwhile waits here until the first can be found.
    s_instance_mutex->lock(INT_MAX);
    CopyData data;
    data.tag = 0;
    data.bytes = utf16_bytes(command_line.empty() ? String(EMPTY_COMMAND_LINE) : command_line);
    int peer = 0;
    if (!send_to_running_instance(class_name, data, &peer))
        return false;
    get_log() << "Application::EnumProc window found hwnd=" << static_cast<int32_t>(peer) << " 1\n";
    get_log() << "Application::EnumProc window found 2\n";
    s_instance_mutex.reset();
    return true;
}

// ---- construction -----------------------------------------------------------------------------

GameBase::GameBase(const String& name, tavlo::Application& application, WhileWindowOpens* loading)
    : framework::Application(name)
    , m_application(application)
    , m_clock(&tick_count)
    , m_idle_loop(idle_loop_from_environment())
{
    m_last_tick = m_clock();
    reg_get_dword(MAKER_KEY, SIP_PREFERENCE_VALUE, m_sip_preference);
    m_recorder = ScreenRecorder::create_if_marked();
    s_game_base = this;
    get_log() << ticks() << " GameBase 0\n";
    get_log() << ticks() << " GameBase 1\n";
    WindowClass window_class { to_utf8(window_class_name()), 3, &GameBase::window_procedure };
    get_log() << ticks() << " GameBase 2\n";
    if (!register_window_class(window_class))
        return;
    get_log() << ticks() << " GameBase 3\n";
    m_display_description = read_display_info();
    get_log() << ticks() << " GameBase 4\n";

    if (!video_running()) {
        std::string error;
        if (start_video(error))
            m_sdl_started = true;
        else
            get_log() << "GameBase: no video: " << error.c_str() << "\n";
    }
    if (video_running()) {
        if (std::optional<std::string> why = why_no_display()) {
            // A window nobody can see would keep the program waiting for ever.
            get_log() << "GameBase: no display: " << why->c_str() << "\n";
            std::fprintf(stderr, "%s: no display (%s; SDL_VIDEODRIVER=dummy runs without one)\n", to_utf8(name).c_str(), why->c_str());
            if (loading)
                loading->wait(); // exit() must not take apart what the loading still uses
            quit_sdl(); // lets go of what SDL's start took (its D-Bus connection among it)
            std::exit(2);
        }
    }
    if (video_running()) {
        m_screen = std::make_unique<SdlScreen>(name, m_display_description.width, m_display_description.height);
        // The window class's icon: the program folder's picture of the program's name.
        if (!m_screen->set_icon(native_path(u"%app_path%/" + name + u".png")))
            get_log() << "GameBase: no window icon " << name << ".png\n";
        set_display_window(m_screen->window());
        // The window may have been given another size than asked for.
        m_display_description = read_display_info();
    }
    m_window = create_window(window_class.name, to_utf8(name), 0x12000000);
    get_log() << ticks() << " GameBase 5\n";
    if (m_screen && m_screen->is_open()) {
        m_event_source = std::make_unique<SdlEventSource>(m_window, window_id(m_screen->window()));
        set_event_source(m_event_source.get());
    }
    m_instance_listener = std::make_unique<InstanceListener>(window_class_name(), m_window);
    // The window can be found now: a later start may hand its command line over.
    s_instance_mutex.reset();
    set_repaint_period(REPAINT_PERIOD_MS);
}

GameBase::~GameBase()
{
    s_game_base = nullptr;
    kill_timer(m_window, REPAINT_TIMER);
    m_edit_box.reset();
    m_recorder.reset();
    m_command_lines.clear();
    m_gdi_buffer.reset();
    m_display.reset();
    m_instance_listener.reset();
    if (m_event_source) {
        set_event_source(nullptr);
        m_event_source.reset();
    }
    if (is_window(m_window))
        destroy_window(m_window);
    unregister_window_class(to_utf8(window_class_name()));
    set_display_window(nullptr);
    m_screen.reset();
    if (m_sdl_started)
        stop_video();
    s_instance_mutex.reset();
}

// ---- output modes -----------------------------------------------------------------------------

void GameBase::create_display()
{
    m_display.reset();
    if (!m_screen)
        return;
    // The kit makes a display of the whole screen in the orientation asked for.
    m_display_parameters.width = m_display_description.width;
    m_display_parameters.height = m_display_description.height;
    m_display = Display::create(*m_screen, m_display_parameters);
}

void GameBase::take_startup_snapshot()
{
    RenderSurface& snapshot = m_application.snapshot();
    if (!m_screen->has_presented()) {
        // A window nothing was shown in yet is black: reading and converting its surface back
        // (some 4 ms of the start) would give the same picture.
        const Size size { m_display_parameters.width, m_display_parameters.height };
        snapshot.recreate(size);
        snapshot.fill_color(Point {}, size, Color { 0, 0, 0, 255 });
        return;
    }
    auto shown = PixelBuffer::create(m_display_parameters.width, m_display_parameters.height);
    if (!shown)
        return;
    m_screen->read_screen(*shown);
    snapshot.recreate(shown->size());
    RenderSurface source = RenderSurface::wrap(*shown);
    source.blit(snapshot, Point {}, CopyBlender());
}

void GameBase::use_display(int orientation)
{
    if (m_display_parameters.orientation == orientation && !m_window_mode)
        return;
    m_display_parameters.orientation = orientation;
    m_window_mode = false;
    m_display.reset();
    if (m_edit_node)
        return; // the display comes back when editing ends
    m_application.set_redraw();
    create_display();
    if (m_display && m_application.screens().empty())
        take_startup_snapshot();
    kill_timer(m_window, REPAINT_TIMER);
    layout_window();
}

void GameBase::use_window(bool show_taskbar)
{
    if (m_window_mode && m_show_taskbar == show_taskbar)
        return;
    m_window_mode = true;
    m_show_taskbar = show_taskbar;
    if (m_edit_node)
        return;
    m_application.set_redraw();
    m_display.reset();
    set_repaint_period(REPAINT_PERIOD_MS);
    layout_window();
}

void GameBase::set_input_exclusive(bool exclusive)
{
    // A desktop has no exclusive key input to take or give up; the choice is only kept.
    m_exclusive_input = exclusive;
}

// ---- the usable area and layout ---------------------------------------------------------------

DisplayInfo GameBase::screen_rect() const
{
    DisplayInfo r = m_display_description;
    if (!m_window_mode && !m_edit_node) {
        r.width = r.usable_width = m_display_parameters.width;
        r.height = r.usable_height = m_display_parameters.height;
        r.orientation = m_display_parameters.orientation;
        return r;
    }
    // The desktop's input panel and task bar lie outside the window, so nothing more is
    // reserved than the (empty) menu bar.
    int reserved = m_menu_bar_height;
    if (m_show_taskbar) {
        r.left = 0;
        r.top = m_menu_bar_height;
    }
    r.usable_width = r.width - r.left;
    r.usable_height = r.height - reserved - r.top;
    return r;
}

void GameBase::layout_window()
{
    // The desktop window is placed by the user and has no menu bar, task bar or input panel
    // button to move; what follows a layout is the edit box over its node.
    if (m_edit_box && m_edit_node)
        refresh_edit(EditNode::Same);
}

void GameBase::ResolutionChanged()
{
    DisplayInfo info = read_display_info();
    const DisplayInfo& old = m_display_description;
    if (info.width != old.width || info.height != old.height || info.orientation != old.orientation
        || info.logical_dpi != old.logical_dpi) {
        m_display_description = info;
        get_log() << "Application::ResolutionChanged 2\n";
        // The kit's display follows the screen's new size.
        if (m_display)
            create_display();
        m_application.set_redraw();
        if (auto* listener = m_application.listener())
            listener->on_resolution_changed();
    }
    layout_window();
}

// ---- the window procedure ---------------------------------------------------------------------

intptr_t GameBase::window_procedure(WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam)
{
    GameBase* self = s_game_base;
    if (!self)
        return default_window_procedure(window, number, wparam, lparam);
    // WM_CREATE comes before create_window has returned the handle.
    if (self->m_window == NO_WINDOW)
        self->m_window = window;
    if (window != self->m_window)
        return default_window_procedure(window, number, wparam, lparam);
    return self->handle(number, wparam, lparam);
}

intptr_t GameBase::handle(uint32_t number, uintptr_t wparam, intptr_t lparam)
{
    tavlo::ApplicationListener* listener = m_application.listener();
    switch (number) {
    case WM_CREATE:
        layout_window();
        break;
    case WM_DESTROY:
        post_quit_message(0);
        break;
    case WM_ACTIVATE:
        if ((wparam & 0xFFFF) == 0) {
            m_inactive = true;
            // No frame is drawn while inactive: the screen reader hears of it now.
            m_application.publish_accessible_tree();
            if (listener)
                listener->on_deactivate();
        } else {
            layout_window();
            m_inactive = false;
            m_application.set_redraw();
            if (listener)
                listener->on_activate();
        }
        break;
    case WM_PAINT:
        paint();
        break;
    case WM_CLOSE:
        if (!listener || listener->on_close())
            destroy_window(m_window);
        return 0;
    case WM_SETTINGCHANGE:
        if (wparam == RESET_CODE || wparam == WORK_AREA_CODE || wparam == INPUT_PANEL_CODE)
            ResolutionChanged();
        break;
    case WM_COPYDATA: {
        std::unique_ptr<CopyData> data(reinterpret_cast<CopyData*>(lparam));
        if (data && data->tag == 0) {
            String text = utf16_text(data->bytes);
            if (text == EMPTY_COMMAND_LINE)
                text.clear();
            m_command_lines.push_back(std::move(text));
            post_message(m_window, COMMAND_LINE_MESSAGE, 0, 0);
            // The user started the program again: show the copy that runs.
            if (m_screen)
                m_screen->raise();
        }
        return 1;
    }
    case WM_HELP:
        if (listener)
            listener->on_help();
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_HOTKEY:
        on_key_message(number, wparam, lparam);
        break;
    case WM_CHAR:
        on_char_message(wparam, lparam);
        break;
    case SdlEventSource::WM_IME_COMPOSITION: {
        std::unique_ptr<String> composition(reinterpret_cast<String*>(lparam));
        if (m_edit_box && composition) {
            m_edit_box->set_composition(*composition);
            m_application.set_redraw();
        }
        break;
    }
    case WM_TIMER:
        if (wparam == REPAINT_TIMER && !m_inactive && !m_display)
            on_repaint_timer();
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        on_stylus_message(number, lparam);
        break;
    case SdlEventSource::WM_MOUSEWHEEL:
        if (m_application.on_wheel(static_cast<int>(static_cast<intptr_t>(wparam))))
            m_application.set_redraw();
        break;
    case COMMAND_LINE_MESSAGE:
        if (!m_command_lines.empty()) {
            // The newest first, when several wait.
            String text = std::move(m_command_lines.back());
            m_command_lines.pop_back();
            if (listener)
                listener->on_command_line(text);
        }
        break;
    default:
        break;
    }
    return default_window_procedure(m_window, number, wparam, lparam);
}


Point GameBase::window_origin() const
{
    return m_screen ? m_screen->position() : Point {};
}
