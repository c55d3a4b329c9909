/*
 * Translates between key codes, their names and virtual key numbers. The name table serves both
 * ways: key_name indexes it, and parse_key_name searches it and returns the position found as the
 * code. map_virtual_key does not use the table; it relies on the digit codes and the letter codes
 * each being consecutive.
 */
#include "skin/KeyCode.h"

#include <array>

namespace {

// Indexed by key code: every code from 0 to 64 has exactly one name.
constexpr std::array<const char16_t*, 65> key_names = {
    u"None", u"Shift", u"Ctrl", u"Alt", u"Left", u"Right", u"Up", u"Down", u"Esc", u"Enter",
    u"Space", u"Backspace", u"Del", u"Insert", u"Home", u"End", u"PageDown", u"PageUp", u"Tab",
    u"ContextMenu",
    u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J", u"K", u"L", u"M", u"N", u"O",
    u"P", u"Q", u"R", u"S", u"T", u"U", u"V", u"W", u"X", u"Y", u"Z",
    u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9",
    u"*", u"#", u"CALL_MAKE", u"CALL_END", u"SLIDE", u"SOFT_LEFT", u"SOFT_RIGHT", u"VOLUME_UP",
    u"VOLUME_DOWN",
};

}

// A code outside the table gives a null pointer, so a caller must test the result before reading
// it.
const char16_t* key_name(int code)
{
    if (code < 0 || code >= static_cast<int>(key_names.size()))
        return nullptr;
    return key_names[code];
}

// "Enter" is found at position 9 and gives code 9. "None" is a valid name with code 0, which the
// optional result keeps apart from an unknown name.
std::optional<KeyCode> parse_key_name(StringView text)
{
    for (size_t code = 0; code < key_names.size(); ++code) {
        if (text == key_names[code])
            return static_cast<KeyCode>(code);
    }
    return std::nullopt;
}

KeyCode map_virtual_key(int virtual_key)
{
    // Windows numbers the digit and letter keys by their ASCII characters, so an offset is enough:
    // 'C' is 67, two past 'A', and gives KeyA + 2.
    if (virtual_key >= '0' && virtual_key <= '9')
        return static_cast<KeyCode>(Key0 + (virtual_key - '0'));
    if (virtual_key >= 'A' && virtual_key <= 'Z')
        return static_cast<KeyCode>(KeyA + (virtual_key - 'A'));
    switch (virtual_key) {
    case 8:   // back
    case 27:  // escape: the smartphone's back key
        return KeyBackspace;
    case 9: return KeyTab;
    case 13: return KeyEnter;
    case 16: return KeyShift;
    case 17: return KeyCtrl;
    case 18: return KeyAlt;
    case 32: return KeySpace;
    case 33: return KeyPageUp;
    case 34: return KeyPageDown;
    case 35: return KeyEnd;
    case 36: return KeyHome;
    case 37: return KeyLeft;
    case 38: return KeyUp;
    case 39: return KeyRight;
    case 40: return KeyDown;
    case 45: return KeyInsert;
    case 46: return KeyDel;
    case 93: return KeyContextMenu;
    case 112: return KeySoftLeft;   // F1
    case 113: return KeySoftRight;  // F2
    case 114: return KeyCallMake;   // F3, talk
    case 115: return KeyCallEnd;    // F4, end
    case 117: return KeyVolumeUp;   // F6
    case 118: return KeyVolumeDown; // F7
    case 119: return KeyStar;       // F8
    case 120: return KeyPound;      // F9
    // A number without a case, such as 116 (F5), ends here. ButtonWidget::on_key matches no button
    // to KeyNone, so such a key presses none.
    default: return KeyNone;
    }
}
