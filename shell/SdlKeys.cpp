/*
 * Translates by range arithmetic where SDL numbers keys in a row (letters, digits, keypad 1 to 9)
 * and by a switch for the rest. It keeps no state, and several SDL keys may share one result, so
 * the mapping cannot be reversed.
 */
#include "shell/SdlKeys.h"

int virtual_key_from_sdl(SDL_Keycode key)
{
    // SDL gives letters as their lower-case characters; virtual keys number them by the
    // upper-case ones. Digits are the same characters in both.
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + (key - SDLK_0);
    // SDL numbers keypad 0 after keypad 9, so it falls outside this range and has its own case
    // below. Keypad 3 gives '1' + 2, the same '3' as the main row.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return '1' + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_KP_0: return '0';
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 17;
    case SDLK_LALT:
    case SDLK_RALT:
        return 18;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_APPLICATION:
    case SDLK_MENU:
        return 93;
    case SDLK_KP_MULTIPLY:
    case SDLK_ASTERISK:
        return 119; // the star key
    // SDL key codes ignore Shift: on a US layout Shift+3 arrives as SDLK_3 and returns '3', not
    // 120.
    case SDLK_HASH: return 120; // the pound key
    case SDLK_F1: return 112;
    case SDLK_F2: return 113;
    case SDLK_F3: return 114;
    case SDLK_F4: return 115;
    case SDLK_F5: return 116;
    case SDLK_F6: return 117;
    case SDLK_F7: return 118;
    // F8 and F9 return the star and pound numbers above, so callers cannot tell them apart.
    case SDLK_F8: return 119;
    case SDLK_F9: return 120;
    default: return 0;
    }
}
