#include "shell/SdlSession.h"

#include "shell/Application.h"
#include "shell/GameBase.h"
#include "shell/SdlScreen.h"

#include <SDL.h>

bool video_running()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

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
