// The bridge from SDL's key codes to the device's keys.

#include "shell/SdlKeys.h"
#include "skin/KeyCode.h"

#include <gtest/gtest.h>

// Sends SDL key codes through both steps, first to a virtual key and then to the device's key, and
// compares the result with a table.
TEST(KeyCode, SdlKeysReachTheDeviceKeys)
{
    struct Case { SDL_Keycode sdl; KeyCode code; };
    // Several keys may share one device key, as Escape and Backspace do; a key without a
    // counterpart gives KeyNone.
    const Case cases[] = {
        { SDLK_LEFT, KeyLeft }, { SDLK_RIGHT, KeyRight }, { SDLK_UP, KeyUp },
        { SDLK_DOWN, KeyDown }, { SDLK_RETURN, KeyEnter }, { SDLK_KP_ENTER, KeyEnter },
        { SDLK_ESCAPE, KeyBackspace }, { SDLK_BACKSPACE, KeyBackspace },
        { SDLK_F1, KeySoftLeft }, { SDLK_F2, KeySoftRight }, { SDLK_F5, KeyNone },
        { SDLK_a, KeyA }, { SDLK_z, KeyZ }, { SDLK_0, Key0 }, { SDLK_9, Key9 },
        { SDLK_KP_5, static_cast<KeyCode>(Key0 + 5) }, { SDLK_DELETE, KeyDel },
        { SDLK_ASTERISK, KeyStar }, { SDLK_HASH, KeyPound }, { SDLK_CAPSLOCK, KeyNone },
    };
    for (const auto& c : cases)
        EXPECT_EQ(map_virtual_key(virtual_key_from_sdl(c.sdl)), c.code) << c.sdl;
}
