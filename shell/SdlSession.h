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

// What decides where Xlib may keep the keyboard's composition table once read.
struct KeyCompositionFacts {
    bool uses_x11 { false };        // DISPLAY is set and SDL_VIDEODRIVER names no other driver
    bool plain_user { false };      // not root, real and effective ids alike (Xlib's own rule)
    bool chosen { false };          // XCOMPOSECACHE is set: the user chose
    bool home_cache { false };      // ~/.compose-cache is a folder: Xlib uses it anyway
    std::string home;               // $HOME
    std::string cache_home;         // $XDG_CACHE_HOME
};
// The folder for the table's cache: $XDG_CACHE_HOME/orlek/compose (else ~/.cache/...), or
// empty where Xlib would not use one, keeps one already, or the user chose.
std::string key_composition_cache_folder(const KeyCompositionFacts& facts);
// Once per process, before SDL's video starts and before any other thread runs: makes that
// folder (only its user may enter it, as Xlib demands) and names it in XCOMPOSECACHE. Xlib reads
// the table (thousands of lines for a UTF-8 locale) whenever a program opens its input method,
// some 20-30 ms of every start; with the folder it reads it once and then loads its own copy,
// which it makes again whenever the table's file is newer.
void use_key_composition_cache();
// Before SDL's video starts: the desktop's name of the program (its desktop entry's id), which
// its windows then carry as their X11 class and Wayland app id, so that docks and task bars
// match them with that entry. A class the user chose (SDL_VIDEO_X11_WMCLASS,
// SDL_VIDEO_WAYLAND_WMCLASS) stays.
void set_desktop_id(const std::string& id);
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
