#include "weather/CodesReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

CodesReader::CodesReader(File& file)
    : m_file(&file)
{
}

CodesReader::CodesReader(std::span<const uint8_t> bytes)
    : m_bytes(bytes)
{
}

uint32_t CodesReader::read_source(uint8_t* destination, uint32_t count)
{
    if (m_file)
        return m_file->read(destination, count);
    uint32_t taken = static_cast<uint32_t>(std::min<size_t>(count, m_bytes.size()));
    if (taken > 0)
        std::memcpy(destination, m_bytes.data(), taken);
    m_bytes = m_bytes.subspan(taken);
    return taken;
}

bool CodesReader::fill(uint32_t count)
{
    if (available() >= count)
        return true;
    if (count > buffer_size)
        return false;
    std::memmove(m_buffer, m_buffer + m_position, available());
    m_end = available();
    m_position = 0;
    while (m_end < count) {
        uint32_t got = read_source(m_buffer + m_end, buffer_size - m_end);
        if (got == 0)
            return false;
        m_end += got;
    }
    return true;
}

bool CodesReader::read_integer(int width, int32_t& value)
{
    if (width < 1 || width > 4 || !fill(static_cast<uint32_t>(width)))
        return false;
    uint32_t raw = 0;
    for (int i = width - 1; i >= 0; --i)
        raw = (raw << 8) | m_buffer[m_position + i];
    m_position += static_cast<uint32_t>(width);
    // Move the top byte of the value to bit 31, then shift back arithmetically: the bits above
    // the width become copies of its sign bit.
    int shift = 32 - 8 * width;
    value = static_cast<int32_t>(raw << shift) >> shift;
    return true;
}

bool CodesReader::read_string(String& text)
{
    String result;
    if (append_string(result) < 0)
        return false;
    text = std::move(result);
    return true;
}

int64_t CodesReader::append_string(String& text)
{
    int32_t count = 0;
    if (!read_integer(1, count))
        return -1;
    if (count < 0) {
        int width = -count;
        if (width > 4 || !read_integer(width, count) || count < 1)
            return -1;
    }
    auto decode = [this](char16_t* out, uint32_t units) {
        const uint8_t* in = m_buffer + m_position;
        // On a little-endian machine the file's units are already in memory order.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, in, 2 * size_t { units });
        } else {
            for (uint32_t i = 0; i < units; ++i)
                out[i] = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
        }
        m_position += 2 * units;
    };

    const size_t start = text.size();
    uint32_t remaining = static_cast<uint32_t>(count);
    // The usual case: the whole string fits the buffer, so it is decoded in one go.
    if (remaining <= buffer_size / 2) {
        if (!fill(2 * remaining))
            return -1;
        text.resize(start + remaining);
        decode(text.data() + start, remaining);
        return count;
    }
    // A long string is decoded buffer by buffer, so that it only grows with input that exists.
    while (remaining > 0) {
        if (!fill(2)) {
            text.resize(start);
            return -1;
        }
        uint32_t units = std::min(remaining, available() / 2);
        size_t at = text.size();
        text.resize(at + units);
        decode(text.data() + at, units);
        remaining -= units;
    }
    return count;
}
