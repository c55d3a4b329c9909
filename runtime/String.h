#pragma once
// Text in both programs is UTF-16: one 16-bit unit per character, no surrogate handling.
// The helpers here move text across the edges of the system, where Linux speaks UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using String = std::u16string;
using StringView = std::u16string_view;

// Widens narrow text byte by byte: each byte becomes one UTF-16 unit of the same value.
// Used for ASCII log texts and literals, never for UTF-8 from outside.
String widen(std::string_view narrow);

// Narrows text unit by unit, keeping the low 8 bits (queue messages, ASCII codes).
std::string narrow_low_bytes(StringView text);

// UTF-16 to UTF-8 for file names, command lines and outside interfaces. A surrogate pair is
// joined into one code point; a lone surrogate becomes U+FFFD.
std::string to_utf8(StringView text);

// UTF-8 to UTF-16. Malformed sequences become U+FFFD; code points above U+FFFF become a
// surrogate pair.
String from_utf8(std::string_view utf8);

// Reads a decimal integer starting at `position`: optional white space, an optional sign, at
// least one digit, up to the first non-digit. A value beyond 32 bits saturates. On success
// `position` moves past the last digit; on failure nothing changes.
bool read_int32(StringView text, size_t& position, int32_t& out);
