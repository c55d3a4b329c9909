/*
 * Reads, skips and writes over memory, each cut to the room left, with the shortened count as the
 * sign of the end.
 */
#include "render/ByteSource.h"

#include <algorithm>
#include <cstring>

uint32_t MemoryByteSource::read(void* buffer, uint32_t n)
{
    size_t count = std::min<size_t>(n, m_bytes.size() - m_position);
    if (count)
        std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += count;
    return static_cast<uint32_t>(count);
}

uint32_t MemoryByteSource::skip(uint32_t n)
{
    size_t count = std::min<size_t>(n, m_bytes.size() - m_position);
    m_position += count;
    return static_cast<uint32_t>(count);
}

uint32_t MemoryByteSink::write(const void* buffer, uint32_t n)
{
    // With a limit of 10 and 8 bytes held, a write of 5 appends 2 and returns 2.
    size_t count = std::min<size_t>(n, m_limit - std::min(m_limit, m_bytes.size()));
    m_bytes.append(static_cast<const char*>(buffer), count);
    return static_cast<uint32_t>(count);
}
