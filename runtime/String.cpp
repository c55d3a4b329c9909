/*
 * Converts text between UTF-16 strings and the byte strings used outside, and parses decimal
 * integers out of UTF-16 text. Two conversions map one unit to one byte with no notion of
 * encoding; the other two translate real UTF-8, and replace input they can't represent with U+FFFD
 * instead of failing. Nothing here keeps state between calls, so the functions can be called in
 * any order. Only the integer parser can report failure.
 */
#include "runtime/String.h"

#include <algorithm>
#include <limits>

String widen(std::string_view narrow)
{
    String result;
    result.reserve(narrow.size());
    // Where char is signed, a direct cast would sign-extend: byte 0xE9 would become 0xFFE9 instead
    // of 0x00E9.
    for (char c : narrow)
        result.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return result;
}

// Lossy above 0xFF: U+0141 comes out as 0x41, the letter A.
std::string narrow_low_bytes(StringView text)
{
    std::string result;
    result.reserve(text.size());
    for (char16_t unit : text)
        result.push_back(static_cast<char>(unit & 0xFF));
    return result;
}

// Does no checking, so the caller must pass a code point up to 0x10FFFF that is not a surrogate.
// U+20AC takes the three-byte branch and gives E2 82 AC.
static void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string to_utf8(StringView text)
{
    // Nearly every text that leaves the system (key names, paths, attribute values) is ASCII:
    // such a text is copied unit for byte, and only the rest goes through the encoder below.
    size_t ascii = 0;
    while (ascii < text.size() && text[ascii] < 0x80)
        ++ascii;
    std::string out(ascii, '\0');
    for (size_t i = 0; i < ascii; ++i)
        out[i] = static_cast<char>(text[i]);
    if (ascii == text.size())
        return out;
    // Enough for the worst case of three bytes per remaining unit; a surrogate pair needs only
    // four bytes for its two units.
    out.reserve(text.size() + (text.size() - ascii) * 2);
    for (size_t i = ascii; i < text.size(); ++i) {
        char32_t unit = text[i];
        // The bound on i + 1 makes a high surrogate at the very end count as lone. D83D DE00 joins
        // as 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            char32_t low = text[++i];
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

String from_utf8(std::string_view utf8)
{
    String out;
    out.reserve(utf8.size());
    size_t i = 0;
    auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
    while (i < utf8.size()) {
        unsigned char lead = byte(i);
        int extra;
        char32_t cp;
        char32_t minimum;
        if (lead < 0x80) { out.push_back(lead); ++i; continue; }
        // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, and is replaced.
        if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; minimum = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; minimum = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; minimum = 0x10000; }
        else { out.push_back(0xFFFD); ++i; continue; }
        // Ends as the number of bytes used, so a bad byte is not swallowed: E2 82 41 stops with k
        // = 2, yields one U+FFFD, and 41 is then read as A.
        size_t k = 1;
        for (; k <= static_cast<size_t>(extra); ++k) {
            if (i + k >= utf8.size() || (byte(i + k) & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        if (k <= static_cast<size_t>(extra) || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // One replacement for the lead and the continuation bytes that followed it.
            out.push_back(0xFFFD);
            i += k;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += k;
    }
    return out;
}

bool read_int32(StringView text, size_t& position, int32_t& out)
{
    // Work on a copy, so that a failed read leaves the caller's position alone.
    size_t i = position;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9')
        return false;
    // Gathered in 64 bits and held once past the 32-bit range, so it can never overflow.
    int64_t value = 0;
    // Digits past the limit are still consumed, so the position ends after the whole number:
    // 99999999999 is held at 9999999999 and clamped to 2147483647.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (value <= std::numeric_limits<int32_t>::max())
            value = value * 10 + (text[i] - u'0');
    }
    if (negative)
        value = -value;
    value = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    out = static_cast<int32_t>(value);
    position = i;
    return true;
}
