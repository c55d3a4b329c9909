/*
 * Reads a font description from left to right, with one position that each number read moves
 * forward. The number reader works on its own copy of that position and writes it back only on
 * success. At the first failure the parser returns the descriptor as filled so far.
 */
#include "skin/FontDescription.h"

#include <climits>
#include <optional>

namespace {

bool is_space(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'\v' || unit == u'\f';
}

void skip_spaces(StringView text, size_t& at)
{
    while (at < text.size() && is_space(text[at]))
        ++at;
}

// One signed decimal integer after optional white space; values beyond 32 bits saturate.
std::optional<int> read_number(StringView text, size_t& at)
{
    size_t position = at;
    skip_spaces(text, position);
    bool negative = false;
    if (position < text.size() && (text[position] == u'+' || text[position] == u'-')) {
        negative = text[position] == u'-';
        ++position;
    }
    if (position >= text.size() || text[position] < u'0' || text[position] > u'9')
        return std::nullopt;
    long long value = 0;
    while (position < text.size() && text[position] >= u'0' && text[position] <= u'9') {
        // Further digits are consumed but no longer added once the value passes INT_MAX, so the
        // long long cannot overflow: 99999999999 stops growing at 9999999999 and yields INT_MAX.
        if (value <= INT_MAX)
            value = value * 10 + (text[position] - u'0');
        ++position;
    }
    at = position;
    // A magnitude of exactly 2147483648 still fits once negated; only larger ones need clamping to
    // INT_MIN.
    if (negative)
        return value > -static_cast<long long>(INT_MIN) ? INT_MIN : static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}

FontDescriptor parse_font_description(StringView text)
{
    FontDescriptor descriptor(1);
    size_t at = 0;
    auto size = read_number(text, at);
    if (!size)
        return descriptor;
    descriptor.size = *size;
    bool* flags[3] = { &descriptor.bold, &descriptor.italic, &descriptor.underline };
    for (bool* flag : flags) {
        auto value = read_number(text, at);
        if (!value)
            return descriptor;
        *flag = *value != 0;
    }
    skip_spaces(text, at);
    // Only the leading white space is dropped; spaces inside or after the name stay in the face.
    descriptor.face = String(text.substr(at));
    return descriptor;
}
