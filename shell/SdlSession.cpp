#include "shell/SdlSession.h"

#include "shell/Application.h"
#include "shell/GameBase.h"
#include "shell/SdlScreen.h"

#include <SDL.h>

bool start_video(std::string& error)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    error = SDL_GetError();
    return false;
}

void stop_video()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
