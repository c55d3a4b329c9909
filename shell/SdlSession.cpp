#include "shell/SdlSession.h"

#include "platform/Folders.h"
#include "shell/Application.h"
#include "shell/GameBase.h"
#include "shell/SdlScreen.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

bool video_running()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

namespace {

bool variable_set(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] != '\0';
}

// The two desktop drivers are tried only where their display is named. Without DISPLAY the X11
// driver fails quietly, but libwayland, asked for a display nobody named, first prints
// "XDG_RUNTIME_DIR is invalid or not set" when that variable is missing, before the program
// could say in its own words that there is no display.
bool display_named_for(std::string_view driver)
{
    if (driver == "x11")
        return variable_set("DISPLAY");
    if (driver == "wayland")
        return variable_set("WAYLAND_DISPLAY");
    return true;
}

}

std::string key_composition_cache_folder(const KeyCompositionFacts& facts)
{
    if (!facts.uses_x11 || !facts.plain_user || facts.chosen || facts.home_cache)
        return {};
    std::string base;
    if (!facts.cache_home.empty() && facts.cache_home.front() == '/')
        base = facts.cache_home;
    else if (!facts.home.empty() && facts.home.front() == '/')
        base = facts.home + "/.cache";
    else
        return {};
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/orlek/compose";
}

void use_key_composition_cache()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto text = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    KeyCompositionFacts facts;
    const std::string driver = text("SDL_VIDEODRIVER");
    facts.uses_x11 = variable_set("DISPLAY") && (driver.empty() || driver == "x11");
    facts.plain_user = geteuid() != 0 && getuid() == geteuid() && getgid() == getegid();
    facts.chosen = std::getenv("XCOMPOSECACHE") != nullptr;
    facts.home = text("HOME");
    facts.cache_home = text("XDG_CACHE_HOME");
    struct stat info {};
    facts.home_cache = !facts.home.empty() && stat((facts.home + "/.compose-cache").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    const std::string folder = key_composition_cache_folder(facts);
    if (folder.empty())
        return;
    const std::string parent = folder.substr(0, folder.rfind('/'));
    if (platform::make_folder_path(parent) && platform::make_private_folder(folder))
        setenv("XCOMPOSECACHE", folder.c_str(), 0);
}

void set_desktop_id(const std::string& id)
{
    // SDL reads both when its video starts (the X11 class without a hint of its own) and
    // otherwise names the windows after the executable, "Weather".
    setenv("SDL_VIDEO_X11_WMCLASS", id.c_str(), 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", id.c_str(), 0);
}

bool start_video(std::string& error)
{
    use_key_composition_cache();
    // A driver the user chose (SDL_VIDEODRIVER, also a hint) is started as chosen.
    if (const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER); chosen && chosen[0] != '\0') {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        error = SDL_GetError();
        return false;
    }
    // Otherwise SDL's own order (X11 before Wayland), each driver named in turn: this SDL takes
    // one name in the hint, not a list.
    std::string first_error;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (!driver || !display_named_for(driver))
            continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        if (first_error.empty())
            first_error = SDL_GetError();
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    error = first_error.empty() ? std::string("no video driver") : first_error;
    return false;
}

void stop_video()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void quit_sdl()
{
    SDL_Quit();
}

uint32_t window_id(SDL_Window* window)
{
    return SDL_GetWindowID(window);
}

void show_simple_message_box(const std::string& caption, const std::string& body)
{
    SDL_Window* parent = nullptr;
    if (tavlo::Application::exists()) {
        if (SdlScreen* screen = tavlo::Application::instance().window().screen())
            parent = screen->window();
    }
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), body.c_str(), parent);
}

void set_text_input_area(const Rect& caret)
{
    SDL_Rect area { caret.left, caret.top, caret.width(), caret.height() };
    SDL_SetTextInputRect(&area);
}
