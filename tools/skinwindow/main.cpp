// skinwindow: opens a named node of a compiled skin in the program's own window, so that a skin
// designer can try a screen by hand (keys, the pen, transitions, lists) before any program
// screen exists.
//
//   skinwindow [--language FILE.lng] [--background #RRGGBB] [--frames N] [--screenshot OUT.png]
//              SKIN NODE WIDTHxHEIGHT DPI
//
// The window starts at WIDTH x HEIGHT and may be resized; the node follows it. When the node
// names a visibility animation, it plays as the screen transition at the start. DPI scales the
// skin's design pixels as on a device of that density. Closing the window ends the program.
// With --frames the program ends by itself after N turns of the main loop (each a 40 ms step
// of every animation, whatever the clock says), and --screenshot then writes what the window
// shows as a PNG; under SDL_VIDEODRIVER=dummy (or offscreen) this runs without a display. Exit code 0 on success, 1 when the skin, the node or
// the screenshot fails, 2 for a wrong command line.

#include "platform/MessageLoop.h"
#include "render/Font.h"
#include "tools/SkinLoadFailure.h"
#include "tools/ToolArguments.h"
#include "render/Png.h"
#include "runtime/LanguageTable.h"
#include "runtime/String.h"
#include "screens/ProgramNodeTypes.h"
#include "shell/Application.h"
#include "shell/DisplayReader.h"
#include "shell/GameBase.h"
#include "shell/ScreenSettings.h"
#include "shell/SdlScreen.h"
#include "skin/Node.h"
#include "skin/Properties.h"

#include <charconv>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

const ToolCommandLine SKINWINDOW {
    "skinwindow", "[--language FILE.lng] [--background #RRGGBB] [--frames N] [--screenshot OUT.png] SKIN NODE WIDTHxHEIGHT DPI",
    "Opens the node NODE of the compiled skin SKIN in the program's own window, so that a skin\n"
    "can be tried by hand: keys, the pen, transitions, lists. The window starts at WIDTH x\n"
    "HEIGHT and may be resized; DPI scales the skin's design pixels as on a screen of that\n"
    "density. Closing the window ends the program.\n"
    "\n"
    "  --language FILE.lng     looks the texts up in that language file\n"
    "  --background #RRGGBB    the colour under the node (black unless given)\n"
    "  --frames N              ends by itself after N turns of the main loop, 40 ms of\n"
    "                          animation each\n"
    "  --screenshot OUT.png    then writes what the window shows as a PNG\n"
    "  --help                  shows this text\n"
    "  --version               shows the version\n"
    "\n"
    "It needs a display (DISPLAY or WAYLAND_DISPLAY); with --frames, SDL_VIDEODRIVER=dummy runs\n"
    "it without one. Exit code 0 on success, 1 when the skin, the node or the screenshot fails,\n"
    "2 for a wrong command line or no display.\n"
};

// The screen under the node: a skin's screens paint a background of their own, a lone node
// may not, and the frame is not cleared under a screen. This clears it.
class Backdrop : public Node {
public:
    explicit Backdrop(Color color)
        : m_color(color)
    {
    }
    void draw(RenderSurface& surface, Point offset) override
    {
        surface.fill_color(offset, size(), m_color);
        Node::draw(surface, offset);
    }

private:
    Color m_color;
};

// The clock of headless runs: 40 ms per loop turn.
struct FixedClock {
    static inline uint32_t ticks = 0;
    static uint32_t now() { return ticks; }
};

}

int main(int argc, char** argv)
{
    if (auto answered = answer_help_or_version(SKINWINDOW, argc, argv))
        return *answered;
    std::string language;
    std::string screenshot;
    Color background { 0, 0, 0, 255 };
    int frames = -1;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool takes_value = argument == "--language" || argument == "--background" || argument == "--frames" || argument == "--screenshot";
        if (takes_value && i + 1 >= argc)
            return command_line_error(SKINWINDOW, argument + " needs a value");
        if (argument == "--language") {
            language = argv[++i];
        } else if (argument == "--background") {
            if (!parse_color(argv[++i], background))
                return command_line_error(SKINWINDOW, not_a_color(argv[i]));
        } else if (argument == "--frames") {
            if (!parse_int(argv[++i], frames) || frames < 1)
                return command_line_error(SKINWINDOW, std::string("--frames wants a whole number above 0, not '") + argv[i] + "'");
        } else if (argument == "--screenshot") {
            screenshot = argv[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            return command_line_error(SKINWINDOW, "unknown option " + argument);
        } else {
            arguments.push_back(argument);
        }
    }
    if (arguments.size() != 4)
        return command_line_error(SKINWINDOW, "wants 4 words SKIN NODE WIDTHxHEIGHT DPI, not " + std::to_string(arguments.size()));
    ScreenSettings& settings = screen_settings();
    if (auto problem = read_view_size(arguments[2], arguments[3], settings.width, settings.height, settings.dpi))
        return command_line_error(SKINWINDOW, *problem);
    const std::string& skin = arguments[0];
    const std::string& node_name = arguments[1];

    // The language and the skin with its pictures and fonts are read while the window opens;
    // they need only the density, which the command line gave.
    Properties properties;
    const DisplayInfo display = read_display_info();
    bool language_read = true;
    bool skin_read = false;
    tavlo::Application application(u"skinwindow", [&] {
        language_read = language.empty() || load_language_file(properties, from_utf8(language));
        skin_read = language_read && properties.load_skin(from_utf8(skin), display);
    });
    // The plain listener: closing the window ends the program; the rest is the node's own business.
    tavlo::ApplicationListener listener;
    application.set_listener(&listener);
    application.set_background(background);
    application.use_window(false);
    application.set_input_exclusive(false);
    application.use_display(0);

    if (!language_read) {
        std::cerr << language << ": cannot be read\n";
        return 1;
    }
    if (!skin_read) {
        std::cerr << skin_load_failure(skin) << "\n";
        return 1;
    }
    // The program's own node types beside the engine's, so that its screens show too.
    register_program_node_types();
    Backdrop root(background);
    auto node = std::make_unique<Node>();
    try {
        if (!node->load_from_skin(properties, from_utf8(node_name))) {
            std::cerr << skin << ": has no node named " << node_name << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << skin << ": " << e.what() << "\n";
        return 1;
    }
    // The node's own show animation plays as the screen's transition, over an empty screen.
    if (VisibilityAnimation* animation = node->visibility_animation())
        root.set_visibility_animation(animation->copy());
    root.add_child(std::move(node), 0, properties, nullptr, u"node");
    Backdrop empty(background);
    application.push_screen(&empty, ScreenLayer::Full, ScreenChange::Instant);
    application.push_screen(&root, ScreenLayer::Full, ScreenChange::Animated);

    GameBase& window = application.window();
    int exit_code = 0;
    if (frames < 0) {
        exit_code = window.run();
    } else {
        // Headless runs: the loop's turns without its sleeping, 40 ms of animation each, so that
        // frame N is the same on every run; then what the window shows.
        window.set_clock_for_testing(&FixedClock::now);
        bool quit = false;
        for (int i = 0; i < frames && !quit; ++i) {
            platform::Message message;
            while (!quit && platform::peek_message(message)) {
                quit = message.number == platform::WM_QUIT;
                if (!quit)
                    platform::dispatch_message(message);
            }
            FixedClock::ticks += 40;
            window.frame();
        }
    }
    if (!screenshot.empty()) {
        DisplayInfo r = application.screen_rect();
        auto shown = PixelBuffer::create(r.usable_width, r.usable_height);
        if (!shown || !window.screen()) {
            std::cerr << screenshot << ": nothing to take\n";
            return 1;
        }
        window.screen()->read_screen(*shown);
        if (!write_png(screenshot, *shown)) {
            std::cerr << screenshot << ": cannot be written\n";
            return 1;
        }
    }
    application.pop_screen(&root, ScreenChange::Instant);
    application.pop_screen(&empty, ScreenChange::Instant);
    return exit_code;
}
