// The entry of Weather: the command line, the single-instance check, the application with its
// splash, the main loop, and on the way out the save of the settings and the teardown.
//
//   Weather [--size WxH] [--dpi N]   start (or bring the running copy up)
//   Weather --help | --version       answered at once
//
// Exit codes: 0 in every case of a run (a second start included), 2 for a wrong command line
// (an unknown option, an argument, a malformed value; said in one line, before any display is
// looked for) or when no display can be opened.

#include "platform/Clock.h"
#include "runtime/LanguageTable.h"
#include "runtime/Log.h"
#include "runtime/String.h"
#include "screens/FormMain.h"
#include "screens/ProgramNodeTypes.h"
#include "screens/SplashScreen.h"
#include "shell/Application.h"
#include "shell/GameBase.h"
#include "shell/ScreenSettings.h"
#include "shell/SdlSession.h"
#include "skin/NodeExceptions.h"
#include "weather/WeatherSettings.h"


#include <csignal>
#include <unistd.h>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifndef WEATHER_VERSION
#define WEATHER_VERSION "0.0.0"
#endif

namespace {

constexpr char USAGE[] = "usage: Weather [--size WIDTHxHEIGHT] [--dpi N]\n"
                         "       Weather --help | --version\n"
                         "Shows the weather of your cities. A second start brings the running window to the front.\n";

// SDL turns SIGINT and SIGTERM into its quit event, which closes the window the way the user
// does. A hang-up (the session ends) takes the same road: it becomes a SIGTERM (kill is safe
// inside a signal handler; SDL's own handler ignores a hang-up).
void hang_up_as_terminate(int)
{
    kill(getpid(), SIGTERM);
}

void end_on_hang_up_like_terminate()
{
    struct sigaction action {};
    action.sa_handler = &hang_up_as_terminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

enum class CommandLine { Run, Help, Version, Wrong };

// Reads the options into the screen settings. Weather takes no arguments of its own: a word
// that is not an option or its value is wrong, as is an option it does not know.
CommandLine parse_command_line(std::vector<std::string> arguments, std::string& error)
{
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h")
            return CommandLine::Help;
        if (argument == "--version")
            return CommandLine::Version;
    }
    if (!parse_screen_options(arguments, screen_settings(), error))
        return CommandLine::Wrong;
    if (!arguments.empty()) {
        const std::string& first = arguments.front();
        error = (first.starts_with("-") ? "unknown option " : "unexpected argument ") + first;
        return CommandLine::Wrong;
    }
    return CommandLine::Run;
}

int run(const String& command_line)
{
    if (GameBase::show_running_instance_open_bracket(command_line, SplashScreen::APPLICATION_NAME))
        return 0;
    log_start_up_step(" WinMain 1");
    auto application = std::make_unique<tavlo::Application>(SplashScreen::APPLICATION_NAME);
    auto splash_properties = std::make_unique<Properties>();
    DisplayInfo display = application->screen_rect();
    if (!splash_properties->load_skin(SplashScreen::SPLASH_SKIN, display)) {
        show_message_box(no_skins_text(nullptr));
    } else {
        log_start_up_step(" WinMain 3");
        log_start_up_step(" WinMain 4");
        application->use_window(false);
        application->set_input_exclusive(false);
        application->use_display(display.orientation);
        register_program_node_types();
        log_start_up_step(" WinMain 5");
        std::unique_ptr<SplashScreen> splash;
        try {
            splash = std::make_unique<SplashScreen>(*splash_properties);
            log_start_up_step(" WinMain 6");
            application->window().run();
        } catch (const tavlo::SkinError& error) {
            // A skin that cannot be used is said so and the program ends, as when it is missing.
            // Settings loaded before it failed are the user's and are saved as at any exit.
            get_log() << "WinMain: the skin cannot be used: " << error.what() << "\n";
            application->set_listener(nullptr);
            show_message_box(no_skins_text(splash ? &splash->main_properties() : nullptr));
        }
        if (WeatherSettings* settings = splash ? splash->settings() : nullptr) {
            // The screens told the user of a failed save already; one that fails only now is
            // at least said where the program was started.
            if (!settings->save() && settings->take_save_failure_notice())
                std::cerr << "Weather: " << to_utf8(translate(splash->main_properties(), FormMain::SAVE_FAILED_KEY)) << "\n";
        }
        splash.reset();
        unregister_program_node_types();
    }
    splash_properties.reset();
    application.reset();
    return 0;
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    switch (parse_command_line(arguments, error)) {
    case CommandLine::Help:
        std::cout << USAGE;
        return 0;
    case CommandLine::Version:
        std::cout << "Weather " << WEATHER_VERSION << "\n";
        return 0;
    case CommandLine::Wrong:
        std::cerr << "Weather: " << error << " (Weather --help lists the options)\n";
        return 2;
    case CommandLine::Run:
        break;
    }
    // The running copy is handed the command line as it was given.
    std::string command_line;
    for (const std::string& argument : arguments)
        command_line += (command_line.empty() ? "" : " ") + argument;

    // Without a display there is nothing to show: say so at once instead of running unseen.
    std::string video_error;
    // The window is the desktop entry's (com.orlek.Weather.desktop, its StartupWMClass).
    set_desktop_id("com.orlek.Weather");
    if (!start_video(video_error)) {
        std::cerr << "Weather: no display to open a window on (" << video_error << "); is DISPLAY set?\n";
        return 2;
    }
    end_on_hang_up_like_terminate();
    int code = run(from_utf8(command_line));
    stop_video();
    return code;
}
