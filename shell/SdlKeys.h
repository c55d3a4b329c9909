#pragma once
// The window reads keys from SDL; the rest of the program knows the device's virtual key
// numbers (map_virtual_key in KeyCode.h turns those into key codes). This is the bridge: an SDL
// key code becomes the virtual key number that the same key has on the device. F1 and F2 are the
// soft keys, as on the device; F3 to F9 keep their device meanings (talk, end, volume, star,
// pound).

#include <SDL2/SDL_keycode.h>

// The virtual key number for an SDL key code, or 0 for a key the device does not have.
int virtual_key_from_sdl(SDL_Keycode key);
