#pragma once
// The desktop of an end-to-end test: an X server of its own (Xvfb, on a display number it picks
// itself and reports through -displayfd), screenshots of a window through Xlib, and input
// through xdotool, as a person's mouse and keyboard would give it.

#include "render/Png.h"
#include "tests/support/ChildProcess.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XDisplay {
public:
    // Starts Xvfb with one screen of `width` x `height` at 24 bits; started() tells whether it
    // runs and answers.
    XDisplay(int width, int height);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool started() const { return m_display != nullptr; }
    // ":N", for DISPLAY.
    const std::string& name() const { return m_name; }
    // Why the server could not be started.
    const std::string& error() const { return m_error; }

    // The top-level window whose title is exactly `title` and that is mapped, waiting up to
    // `limit` for it; 0 when none appears.
    unsigned long wait_for_window(const std::string& title, std::chrono::milliseconds limit) const;
    // Every window with that title, mapped or not.
    std::vector<unsigned long> windows_named(const std::string& title) const;
    // The window's size, or nothing when it is gone.
    std::optional<std::pair<int, int>> window_size(unsigned long window) const;
    // What the window shows, as RGBA (alpha 255); nothing when the window is gone or unmapped.
    std::optional<RgbaImage> screenshot(unsigned long window) const;

    // The window's WM_CLASS (instance name, class name), as xprop WM_CLASS shows it; nothing
    // when it has none.
    std::optional<std::pair<std::string, std::string>> window_class(unsigned long window) const;
    // The largest picture of the window's _NET_WM_ICON, as RGBA; nothing when it has none.
    std::optional<RgbaImage> window_icon(unsigned long window) const;

    // xdotool with these arguments on this display; true when it exited 0.
    bool xdotool(const std::vector<std::string>& arguments) const;
    // A press at (x, y) of the window, moves through the points in `steps` steps each
    // `step_ms` apart, and the release at the last point.
    bool drag(unsigned long window, int x0, int y0, int x1, int y1, int steps, int step_ms) const;
    bool click(unsigned long window, int x, int y) const;
    bool key(unsigned long window, const std::string& name) const;
    // Answers a message box (SDL's on X11) with its OK button: the keyboard focus goes to it
    // and Return is typed, and its one button, centred at the bottom, is clicked.
    bool answer_message_box(unsigned long box) const;
    // Asks the window to be resized.
    bool resize(unsigned long window, int width, int height) const;

private:
    std::unique_ptr<ChildProcess> m_server;
    struct _XDisplay* m_display { nullptr };
    std::string m_name;
    std::string m_error;
};
