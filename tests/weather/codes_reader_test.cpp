/*
 * Checks the low-level reader of codes.dat: signed little-endian integers of one to four bytes,
 * and strings whose first byte is either a character count or, when negative, the width of a
 * longer count that follows. Input is built with codes_writer and read from memory, in the last
 * test also from a file. Failing reads are checked for leaving the output variable untouched,
 * which is why outputs start with a recognisable value such as 7 or "before".
 */
#include "weather/CodesReader.h"

#include "tests/support/TestFolders.h"
#include "tests/weather/CodesWriter.h"

#include <gtest/gtest.h>

namespace {

// Copies nothing, so the string must outlive the reader made from the result.
std::span<const uint8_t> bytes_of(const std::string& bytes)
{
    return { reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() };
}
// The reader keeps a view of the bytes: a temporary would be gone before the first read.
std::span<const uint8_t> bytes_of(std::string&&) = delete;

TEST(CodesReader, IntegersAreLittleEndianAndSignExtendedFromTheirWidth)
{
    struct Case {
        std::string bytes;
        int width;
        int32_t value;
    };
    // FF 7F is 0xFF + 0x7F * 256 = 32767, while 00 80 has its top bit set and becomes -32768.
    // Values with zero bytes are given an explicit length, because a plain literal would end at
    // the first zero.
    const Case cases[] = {
        { "\x01", 1, 1 },
        { "\x7F", 1, 127 },
        { "\x80", 1, -128 },
        { "\xFF", 1, -1 },
        { "\xFF\x7F", 2, 32767 },
        { std::string("\x00\x80", 2), 2, -32768 },
        { "\x34\x12", 2, 0x1234 },
        { "\xFF\xFF\x7F", 3, 8388607 },
        { std::string("\x00\x00\x80", 3), 3, -8388608 },
        { "\x78\x56\x34\x12", 4, 0x12345678 },
        { "\xFF\xFF\xFF\xFF", 4, -1 },
        { std::string("\x00\x00\x00\x80", 4), 4, INT32_MIN },
    };
    for (const Case& c : cases) {
        CodesReader reader(bytes_of(c.bytes));
        int32_t value = 7;
        ASSERT_TRUE(reader.read_integer(c.width, value)) << c.width;
        EXPECT_EQ(value, c.value) << "width " << c.width;
    }
}

TEST(CodesReader, RefusesWidthsOutsideOneToFourAndShortInput)
{
    const std::string bytes = "\x01\x02\x03\x04\x05\x06";
    // Six bytes are on hand, so the width alone must cause the refusal.
    for (int width : { 0, 5, -1 }) {
        CodesReader reader(bytes_of(bytes));
        int32_t value = 7;
        EXPECT_FALSE(reader.read_integer(width, value)) << width;
        EXPECT_EQ(value, 7);
    }
    const std::string short_input = "\x01\x02\x03";
    CodesReader reader(bytes_of(short_input));
    int32_t value = 7;
    // Four bytes are asked for and three are there: no partial value may be handed out.
    EXPECT_FALSE(reader.read_integer(4, value));
    EXPECT_EQ(value, 7);
}

TEST(CodesReader, ReadsShortAndEveryLongForm)
{
    using namespace codes_writer;
    struct Case {
        std::string bytes;
        String text;
    };
    // 300 does not fit in one byte; with width 3 the string starts FD 2C 01 00.
    const String long_text(300, u'\u00E9');
    // 127 is the largest count a signed first byte can hold. With 128 characters the writer
    // changes form: FE for a two-byte count, then 80 00.
    const Case cases[] = {
        { string(u""), u"" },
        { string(u"Berlin"), u"Berlin" },
        { string(String(127, u'x')), String(127, u'x') },
        { string(String(128, u'y')), String(128, u'y') },
        { long_string(u"Åby", 1), u"Åby" },
        { long_string(u"Zürich", 2), u"Zürich" },
        { long_string(long_text, 3), long_text },
        { long_string(u"Łódź", 4), u"Łódź" },
        // Units are taken as they are, also a lone surrogate.
        { string(String(1, u'\xD800')), String(1, u'\xD800') },
    };
    for (const Case& c : cases) {
        // Adds a marker byte behind the string, read back as 127 below; a reader that took a byte
        // too many or too few would miss it.
        const std::string bytes = c.bytes + "\x7F";
        CodesReader reader(bytes_of(bytes));
        String text = u"before";
        ASSERT_TRUE(reader.read_string(text)) << to_utf8(c.text);
        EXPECT_EQ(text, c.text);
        // The reader stopped exactly after the string.
        int32_t next = 0;
        ASSERT_TRUE(reader.read_integer(1, next));
        EXPECT_EQ(next, 127);
    }
}

TEST(CodesReader, DamagedStringsFailAndLeaveTheTextAlone)
{
    using namespace codes_writer;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The first 6 bytes of "Paris" are the count and two and a half characters. A first byte of
    // -128 asks for a 128-byte width, a value that cannot be negated within eight bits.
    const Case cases[] = {
        { "nothing at all", "" },
        { "characters cut short", string(u"Paris").substr(0, 6) },
        { "an odd byte at the end", string(u"Rome").substr(0, 8) },
        { "long form five bytes wide", integer(-5, 1) + integer(3, 5) + units(u"abc") },
        { "long form 128 bytes wide", integer(-128, 1) + std::string(200, '\x01') },
        { "long form count zero", integer(-1, 1) + integer(0, 1) },
        { "long form count negative", integer(-2, 1) + integer(-3, 2) + units(u"abc") },
        { "long form count cut short", integer(-4, 1) + integer(3, 2) },
        // A count of two thousand million characters with a few bytes behind it: the reader
        // must fail once the input ends, not reserve four gigabytes first.
        { "lying long count", integer(-4, 1) + integer(0x7FFFFFFF, 4) + std::string(9000, 'z') },
    };
    for (const Case& c : cases) {
        CodesReader reader(bytes_of(c.bytes));
        String text = u"before";
        EXPECT_FALSE(reader.read_string(text)) << c.what;
        // In the last case 4500 whole characters precede the end of the input, and still none of
        // them may show up in the text.
        EXPECT_EQ(text, u"before") << c.what;
    }
}

// Strings of every length from 0 to 300 units (and one of 5000) straddle the 4096-byte buffer
// at every offset, odd ones included; read from memory and from a file, each comes back whole.
TEST(CodesReader, StringsAcrossBufferBoundariesComeBackWhole)
{
    std::vector<String> texts;
    for (int length = 0; length <= 300; ++length) {
        String text;
        // The content depends on the length: each string starts seven code units after the one
        // before it, so characters taken from a neighbouring string would be noticed.
        for (int i = 0; i < length; ++i)
            text.push_back(static_cast<char16_t>(0x41 + (length * 7 + i) % 0x3000));
        texts.push_back(text);
        // Its 10000 bytes of characters are more than two whole buffers, so a single string needs
        // several refills.
        if (length == 150)
            texts.emplace_back(5000, u'\u4E2D');
    }
    // A one-byte marker after each string shifts the next one to an odd offset.
    std::string bytes;
    // A short string and its marker take 1 + 2n + 1 bytes, an even number, so the characters
    // themselves start at odd offsets and a cut at a multiple of 4096 goes through the middle of
    // one. The marker stays within 0 to 99 to fit a signed byte.
    for (size_t k = 0; k < texts.size(); ++k)
        bytes += codes_writer::string(texts[k]) + codes_writer::integer(static_cast<int64_t>(k % 100), 1);
    // Guards the test itself: with less input the buffer would hardly be refilled.
    ASSERT_GT(bytes.size(), 4 * CodesReader::buffer_size);

    TestFolders folders;
    std::string path = folders.app() + "/strings.dat";
    TestFolders::write_file(path, bytes);
    File file(from_utf8(path), File::Read);
    ASSERT_TRUE(file.is_open());

    CodesReader from_memory(bytes_of(bytes));
    CodesReader from_file(file);
    for (CodesReader* reader : { &from_memory, &from_file }) {
        for (size_t k = 0; k < texts.size(); ++k) {
            String text;
            ASSERT_TRUE(reader->read_string(text)) << "string " << k;
            ASSERT_EQ(text, texts[k]) << "string " << k;
            // -1 is never written as a marker, so a stale value cannot pass for a read one.
            int32_t marker = -1;
            ASSERT_TRUE(reader->read_integer(1, marker));
            EXPECT_EQ(marker, static_cast<int32_t>(k % 100));
        }
        String after = u"end";
        // The input is used up exactly here, and running out is an ordinary failure for both
        // sources.
        EXPECT_FALSE(reader->read_string(after));
        EXPECT_EQ(after, u"end");
    }
}

}
