#pragma once
// Sequential byte streams for the picture reader and writer: a file, a block in memory, or an
// entry of the screen recording's archive.

#include <cstdint>
#include <string>
#include <string_view>

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes; returns how many were read (fewer at the end of the stream).
    virtual uint32_t read(void* buffer, uint32_t n) = 0;
    // Skips up to n bytes; returns how many were skipped.
    virtual uint32_t skip(uint32_t n) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes n bytes; returns how many were accepted.
    virtual uint32_t write(const void* buffer, uint32_t n) = 0;
};

// Reads a block of memory that outlives the source.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    uint32_t read(void* buffer, uint32_t n) override;
    uint32_t skip(uint32_t n) override;

private:
    std::string_view m_bytes;
    size_t m_position { 0 };
};

// Collects the bytes in a string; `limit` lets tests refuse writes after so many bytes.
class MemoryByteSink final : public ByteSink {
public:
    explicit MemoryByteSink(size_t limit = SIZE_MAX)
        : m_limit(limit)
    {
    }
    uint32_t write(const void* buffer, uint32_t n) override;
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    size_t m_limit;
};
