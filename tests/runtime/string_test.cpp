/*
 * Checks the conversions between bytes, UTF-8 and UTF-16 strings, and the integer reader that
 * moves a position through a text. The tables pair inputs with exact results, including what
 * malformed or oversized input gives.
 */
#include "runtime/String.h"

#include <gtest/gtest.h>

TEST(Text, WidenKeepsEachByte)
{
    EXPECT_EQ(widen("ab\xE9"), String(u"ab\u00E9"));
}

TEST(Text, Utf8RoundTripsBmpAndSupplementaryCharacters)
{
    String text = u"Zürich \u041C\u043E\u0441\u043A\u0432\u0430 \U0001F600";
    EXPECT_EQ(from_utf8(to_utf8(text)), text);
    EXPECT_EQ(to_utf8(u"\u00FC"), "\xC3\xBC");
}

TEST(Text, MalformedUtf8BecomesReplacementCharacters)
{
    struct Case { std::string input; String expected; };
    // A broken sequence gives one U+FFFD as a whole, not one per byte: the three bytes ED A0 80
    // become a single character.
    const Case cases[] = {
        { "a\xC3", u"a\uFFFD" },              // cut inside a two-byte sequence
        { "\xE2\x82", u"\uFFFD" },            // cut inside a three-byte sequence
        { "\xC0\xAF", u"\uFFFD" },           // an overlong form is refused
        { "\xFF" "b", u"\uFFFDb" },           // a byte that never starts a sequence
        { "\xED\xA0\x80", u"\uFFFD" },        // an encoded surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(from_utf8(c.input), c.expected) << c.input;
}

TEST(Text, ReadInt32TakesWhiteSpaceSignAndDigitsAndSaturates)
{
    struct Case { const char16_t* text; bool read; int32_t value; size_t end; };
    // The end is the position after the last digit taken: space, tab, minus and 7 give 4. Digits
    // past the limit are still consumed, and a failed read leaves position 0 and value 5.
    const Case cases[] = {
        { u"42", true, 42, 2 },
        { u" \t-7x", true, -7, 4 },
        { u"+0012 3", true, 12, 5 },
        { u"99999999999", true, 2147483647, 11 },
        { u"-99999999999", true, -2147483647 - 1, 12 },
        { u"", false, 5, 0 },
        { u"  ", false, 5, 0 },
        { u"-", false, 5, 0 },
        { u"+-1", false, 5, 0 },
        { u"x1", false, 5, 0 },
    };
    for (const Case& c : cases) {
        size_t position = 0;
        int32_t value = 5;
        EXPECT_EQ(read_int32(c.text, position, value), c.read) << to_utf8(c.text);
        EXPECT_EQ(value, c.value) << to_utf8(c.text);
        EXPECT_EQ(position, c.end) << to_utf8(c.text);
    }
}
