/*
 * Runs a private Xvfb server and lets a test look at its windows and act on them. The constructor
 * starts the server, learns its display number through a pipe and opens an Xlib connection. Window
 * searches, sizes, icons and screenshots go over that connection, while input runs as separate
 * xdotool processes that find the server through DISPLAY. If startup fails, the connection stays
 * null, and the Xlib queries then return an empty result.
 */
#include "tests/e2e/XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A failed request on a window that just went away must not end the test program.
int ignore_x_error(Display*, XErrorEvent*)
{
    // Xlib ignores this value; the failed call reports itself through its own return value, which
    // the callers check.
    return 0;
}

// WM_NAME in whatever encoding the client chose (SDL's message box writes UTF-8 there, which
// XFetchName does not return); the titles the tests look for are ASCII.
std::string window_title(Display* display, Window window)
{
    XTextProperty property {};
    std::string title;
    if (XGetWMName(display, window, &property) && property.value) {
        // With 8-bit items nitems is the length in bytes; any other format leaves the title empty.
        if (property.format == 8)
            title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

// Walks the tree depth first, so a window comes before its children in the result. A window that
// vanishes during the walk makes XQueryTree fail, and only its branch is skipped.
void collect_named(Display* display, Window window, const std::string& title, std::vector<unsigned long>& found)
{
    if (window_title(display, window) == title)
        found.push_back(window);
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        collect_named(display, children[i], title, found);
    if (children)
        XFree(children);
}

}

XDisplay::XDisplay(int width, int height)
{
    // The handler is process-wide, so it applies to every Xlib connection of the test program.
    // Xlib's default one would exit on the first failed request.
    XSetErrorHandler(&ignore_x_error);
    int report[2];
    if (pipe(report) != 0) {
        m_error = "no pipe";
        return;
    }
    // The server writes its display number into the pipe once it accepts clients. Only the
    // write end is inherited (ChildProcess starts it with posix_spawn, which keeps descriptors
    // without close-on-exec).
    fcntl(report[0], F_SETFD, FD_CLOEXEC);
    m_server = std::make_unique<ChildProcess>("/usr/bin/Xvfb",
        std::vector<std::string> { "-displayfd", std::to_string(report[1]), "-screen", "0",
            std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset" },
        std::vector<std::string> {}, ChildProcess::Output::Captured);
    // With the parent's copy of the write end closed, read() reports end of file once the server's
    // side is gone; an open copy here would prevent that.
    close(report[1]);
    if (!m_server->started()) {
        close(report[0]);
        m_error = "Xvfb cannot be started (scripts/install-deps brings it)";
        return;
    }
    // A slow machine may take a while to bring the server up.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    // The newline marks the number as complete: a read may deliver only some of the digits.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        // The short poll lets the loop look at the deadline and at the server's health even when
        // nothing arrives.
        pollfd fd { report[0], POLLIN, 0 };
        if (poll(&fd, 1, 200) > 0) {
            char buffer[32];
            ssize_t n = read(report[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, static_cast<size_t>(n));
        }
        if (!m_server->running())
            break;
    }
    close(report[0]);
    if (number.find('\n') == std::string::npos) {
        m_error = "Xvfb reported no display: " + m_server->error();
        return;
    }
    // "99\n" becomes ":99".
    m_name = ":" + number.substr(0, number.find('\n'));
    m_display = XOpenDisplay(m_name.c_str());
    if (!m_display)
        m_error = "cannot open " + m_name;
}

// The connection is closed while the server still runs, because Xlib ends the whole process when
// it finds its connection broken. The server then gets five seconds to leave after SIGTERM before
// it is killed.
XDisplay::~XDisplay()
{
    if (m_display)
        XCloseDisplay(m_display);
    if (m_server && m_server->running()) {
        m_server->signal(SIGTERM);
        if (!m_server->wait(5000ms))
            m_server->kill_and_wait();
    }
}

std::vector<unsigned long> XDisplay::windows_named(const std::string& title) const
{
    std::vector<unsigned long> found;
    if (m_display)
        collect_named(m_display, DefaultRootWindow(m_display), title, found);
    return found;
}

// Searches at least once, even with a limit of zero, then again every 50 ms. IsViewable requires
// the window and all its ancestors to be mapped, so a match that is not yet on screen is passed
// over until a later round.
unsigned long XDisplay::wait_for_window(const std::string& title, std::chrono::milliseconds limit) const
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        for (unsigned long window : windows_named(title)) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable)
                return window;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

std::optional<std::pair<int, int>> XDisplay::window_size(unsigned long window) const
{
    XWindowAttributes attributes;
    if (!m_display || !XGetWindowAttributes(m_display, window, &attributes))
        return std::nullopt;
    return std::pair { attributes.width, attributes.height };
}

std::optional<std::pair<std::string, std::string>> XDisplay::window_class(unsigned long window) const
{
    XClassHint hint {};
    if (!m_display || !XGetClassHint(m_display, window, &hint))
        return std::nullopt;
    // The strings belong to Xlib, so they are copied before being freed; a missing one becomes
    // empty.
    std::pair<std::string, std::string> names { hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : "" };
    XFree(hint.res_name);
    XFree(hint.res_class);
    return names;
}

std::optional<RgbaImage> XDisplay::window_icon(unsigned long window) const
{
    if (!m_display)
        return std::nullopt;
    Atom property = XInternAtom(m_display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, window, property, 0, 1 << 24, False, XA_CARDINAL, &type, &format, &count, &left, &data)
            != Success
        || !data)
        return std::nullopt;
    // Pictures one after another: width, height, then width x height ARGB values, each a
    // CARDINAL, which Xlib hands over as a long.
    const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
    std::optional<RgbaImage> largest;
    // The format test sits in the loop condition so that data of another format is skipped but
    // still reaches XFree.
    for (unsigned long at = 0; format == 32 && at + 2 <= count;) {
        unsigned long width = values[at], height = values[at + 1];
        // An empty picture or one longer than the remaining values ends the walk; pictures read
        // before it still count.
        if (width == 0 || height == 0 || width * height > count - at - 2)
            break;
        // Width alone decides, and the first of equal widths stays: 16, 48, 32 gives the 48 wide
        // one.
        if (!largest || int(width) > largest->width) {
            RgbaImage picture;
            picture.width = int(width);
            picture.height = int(height);
            picture.pixels.resize(width * height * 4);
            for (unsigned long i = 0; i < width * height; ++i) {
                // 0x80FF0000 becomes the bytes FF 00 00 80: alpha moves from the front to the end.
                unsigned long argb = values[at + 2 + i];
                picture.pixels[i * 4 + 0] = uint8_t(argb >> 16);
                picture.pixels[i * 4 + 1] = uint8_t(argb >> 8);
                picture.pixels[i * 4 + 2] = uint8_t(argb);
                picture.pixels[i * 4 + 3] = uint8_t(argb >> 24);
            }
            largest = std::move(picture);
        }
        // A 16 x 16 picture takes 2 + 256 = 258 values.
        at += 2 + width * height;
    }
    XFree(data);
    return largest;
}

std::optional<RgbaImage> XDisplay::screenshot(unsigned long window) const
{
    XWindowAttributes attributes;
    // Reading an unmapped window is an X error, so it is ruled out before XGetImage.
    if (!m_display || !XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    XImage* image = XGetImage(m_display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    RgbaImage picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.pixels.resize(size_t(picture.width) * picture.height * 4);
    // Scales one colour channel to 0..255 whatever its mask. For mask 0xF800 the shift is 11 and
    // max is 31, so a raw 31 gives 255 and 15 gives 123.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (!mask)
            return uint8_t(0);
        int shift = __builtin_ctzl(mask);
        unsigned long max = mask >> shift;
        return uint8_t(((pixel & mask) >> shift) * 255 / max);
    };
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = &picture.pixels[(size_t(y) * picture.width + x) * 4];
            out[0] = channel(pixel, image->red_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->blue_mask);
            out[3] = 255;
        }
    }
    XDestroyImage(image);
    return picture;
}

// The tool gets only these two environment variables. Failure to start, running past 20 seconds
// and a nonzero exit all count as false; on a timeout the process is killed first.
bool XDisplay::xdotool(const std::vector<std::string>& arguments) const
{
    ChildProcess tool("/usr/bin/xdotool", arguments, { "DISPLAY=" + m_name, "PATH=/usr/bin:/bin" });
    if (!tool.started())
        return false;
    if (!tool.wait(20000ms)) {
        tool.kill_and_wait();
        return false;
    }
    return tool.exit_code() == 0;
}

bool XDisplay::click(unsigned long window, int x, int y) const
{
    std::string id = std::to_string(window);
    return xdotool({ "mousemove", "--window", id, std::to_string(x), std::to_string(y) })
        && xdotool({ "click", "--window", id, "1" });
}

bool XDisplay::drag(unsigned long window, int x0, int y0, int x1, int y1, int steps, int step_ms) const
{
    std::string id = std::to_string(window);
    // The press names no window and lands wherever the pointer is, so the move has to succeed
    // first.
    if (!xdotool({ "mousemove", "--window", id, std::to_string(x0), std::to_string(y0) }) || !xdotool({ "mousedown", "1" }))
        return false;
    // One xdotool call for all the moves, so their spacing is the tool's own sleep and not a
    // process start each.
    std::vector<std::string> moves;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps rounding from adding up, and the last step hits the
        // end exactly. From 105 to 259 in 12 steps, the first y is 105 + 154 / 12 = 117 and the
        // last is 259.
        int x = x0 + (x1 - x0) * i / steps;
        int y = y0 + (y1 - y0) * i / steps;
        // The tool's sleep takes seconds: 40 ms is passed as "0.040000".
        moves.insert(moves.end(), { "mousemove", "--window", id, std::to_string(x), std::to_string(y), "sleep",
                                      std::to_string(step_ms / 1000.0) });
    }
    bool moved = xdotool(moves);
    // The release comes first in the expression so that it runs even when the moves failed;
    // otherwise the button would stay down for later input.
    return xdotool({ "mouseup", "1" }) && moved;
}

bool XDisplay::key(unsigned long window, const std::string& name) const
{
    return xdotool({ "key", "--window", std::to_string(window), name });
}

// True means that xdotool accepted the request, not that the window already has its new size.
bool XDisplay::resize(unsigned long window, int width, int height) const
{
    return xdotool({ "windowsize", std::to_string(window), std::to_string(width), std::to_string(height) });
}

bool XDisplay::answer_message_box(unsigned long box) const
{
    // The size is read before any input, since Return may already close the box.
    auto size = window_size(box);
    if (!size)
        return false;
    std::string id = std::to_string(box);
    bool typed = xdotool({ "windowfocus", id, "key", "Return" });
    // Both attempts are always made and one success is enough. A 400 x 150 box is clicked at (200,
    // 107).
    bool clicked = xdotool({ "mousemove", "--window", id, std::to_string(size->first / 2), std::to_string(size->second - 43), "click", "1" });
    return typed || clicked;
}
