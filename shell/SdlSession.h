#pragma once
// The few SDL services the program's entry and its screens need outside the window: starting
// the video subsystem (there may be no display to open a window on) and the message box over
// the window. SDL itself stays inside shell/.

#include <string>

// Starts SDL's video; false with SDL's reason in `error` when there is no display to use.
bool start_video(std::string& error);
void stop_video();

// A modal message box, over the application's window when there is one.
void show_simple_message_box(const std::string& caption, const std::string& body);
