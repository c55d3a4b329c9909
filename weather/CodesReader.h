#pragma once
// The sequential reader of the city database codes.dat: little-endian integers of one to four
// bytes and the file's strings, read through a buffer of 4096 bytes.
//
// A string is one signed length byte L. For L from 0 to 127 the string has L characters; a
// negative L says that the next -L bytes (one to four) hold the character count, which must be
// at least 1. The characters follow as UTF-16 little-endian code units.

#include "runtime/File.h"
#include "runtime/String.h"

#include <cstdint>
#include <span>

class CodesReader {
public:
    static constexpr uint32_t buffer_size = 4096;

    // Reads from the current position of `file`, which must stay open while the reader is used.
    // A file that is not open reads as empty.
    explicit CodesReader(File& file);
    // Reads from bytes in memory through the same buffer; the bytes must outlive the reader.
    explicit CodesReader(std::span<const uint8_t> bytes);

    CodesReader(const CodesReader&) = delete;
    CodesReader& operator=(const CodesReader&) = delete;

    // A little-endian integer of `width` bytes (1 to 4), sign-extended from that width. False,
    // with `value` unchanged, for another width or when the input ends first.
    bool read_integer(int width, int32_t& value);

    // One string. False, with `text` unchanged, when the input ends inside the string, when a
    // long-form length is wider than 4 bytes or when a long-form count is below 1. The
    // characters are taken as they are; memory grows only as far as the input really goes, so
    // a lying count cannot make the reader allocate more than the input holds.
    bool read_string(String& text);
    // As read_string, but the characters are added to the end of `text`, which is left as it
    // was when the string cannot be read. Returns the number of characters added, or -1.
    int64_t append_string(String& text);

private:
    // Makes at least `count` (at most buffer_size) bytes available from m_position; false when
    // the input ends first. Unread bytes move to the front of the buffer.
    bool fill(uint32_t count);
    uint32_t available() const { return m_end - m_position; }
    uint32_t read_source(uint8_t* destination, uint32_t count);

    File* m_file { nullptr };
    std::span<const uint8_t> m_bytes;
    uint32_t m_position { 0 };
    uint32_t m_end { 0 };
    uint8_t m_buffer[buffer_size];
};
