#pragma once
// The program's own key codes, their names, the mapping from the device's virtual key numbers,
// and the three input records that the shell hands to the node tree. The names are the words a
// skin writes in "bind_key" and the ones the key log lines show.

#include "runtime/String.h"

#include <optional>

enum KeyCode : int {
    KeyNone = 0,
    KeyShift = 1,
    KeyCtrl = 2,
    KeyAlt = 3,
    KeyLeft = 4,
    KeyRight = 5,
    KeyUp = 6,
    KeyDown = 7,
    KeyEsc = 8,
    KeyEnter = 9,
    KeySpace = 10,
    KeyBackspace = 11,
    KeyDel = 12,
    KeyInsert = 13,
    KeyHome = 14,
    KeyEnd = 15,
    KeyPageDown = 16,
    KeyPageUp = 17,
    KeyTab = 18,
    KeyContextMenu = 19,
    KeyA = 20, // "A" ... "Z" are 20 ... 45
    KeyZ = 45,
    Key0 = 46, // "0" ... "9" are 46 ... 55
    Key9 = 55,
    KeyStar = 56,
    KeyPound = 57,
    KeyCallMake = 58,
    KeyCallEnd = 59,
    KeySlide = 60,
    KeySoftLeft = 61,
    KeySoftRight = 62,
    KeyVolumeUp = 63,
    KeyVolumeDown = 64,
};

// A key going down or up. `first` is false only for the automatic repeats of a held key.
struct KeyEvent {
    int key { KeyNone };
    bool pressed { false };
    bool first { true };
};

// The pointer moved; time is the message time stamp in milliseconds.
struct MoveEvent {
    int x { 0 };
    int y { 0 };
    int time { 0 };
};

// The pointer went down (pressed) or up; cancelled when the gesture is given up.
struct ButtonEvent {
    int x { 0 };
    int y { 0 };
    int time { 0 };
    bool pressed { false };
    bool cancelled { false };
};

// The name of a key code, or null when the code is not in the table (a null text writes
// nothing into the log).
const char16_t* key_name(int code);

// The code whose name is exactly `text` (case-sensitive), or nothing.
std::optional<KeyCode> parse_key_name(StringView text);

// The key code of one of the device's virtual key numbers; KeyNone for every key without one.
// The escape key is the smartphone's back key and means Backspace.
KeyCode map_virtual_key(int virtual_key);
