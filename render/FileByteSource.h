/*
 * Adapters that hand each read, skip and write straight to a File and return its count unchanged.
 * They hold a reference and neither open nor close the File, which must outlive them.
 */
#pragma once
// Byte streams over an open File.

#include "render/ByteSource.h"
#include "runtime/File.h"

class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(File& file)
        : m_file(file)
    {
    }
    uint32_t read(void* buffer, uint32_t n) override { return m_file.read(buffer, n); }
    uint32_t skip(uint32_t n) override { return m_file.skip(n); }

private:
    File& m_file;
};

class FileByteSink final : public ByteSink {
public:
    explicit FileByteSink(File& file)
        : m_file(file)
    {
    }
    uint32_t write(const void* buffer, uint32_t n) override { return m_file.write(buffer, n); }

private:
    File& m_file;
};
