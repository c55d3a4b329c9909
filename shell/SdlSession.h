#pragma once
// The few SDL services the program's entry and its screens need outside the window: starting
// the video subsystem (there may be no display to open a window on) and the message box over
// the window. SDL itself stays inside shell/.

#include "render/Geometry.h"

#include <cstdint>
#include <string>

struct SDL_Window;

// Whether SDL's video runs (this program's start or someone else's).
bool video_running();
// Starts SDL's video; false with SDL's reason in `error` when there is no display to use.
bool start_video(std::string& error);
void stop_video();
// Ends all of SDL, with what its start took.
void quit_sdl();
// The number SDL's events name the window by.
uint32_t window_id(SDL_Window* window);

// A modal message box, over the application's window when there is one.
void show_simple_message_box(const std::string& caption, const std::string& body);

// Tells the input method where the caret is, so that it shows its candidates beside it.
void set_text_input_area(const Rect& caret);
