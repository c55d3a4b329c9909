#pragma once
// The byte file under the log, the XML loader and the other readers, and FileInfo, a snapshot
// of one file's attributes and times.

#include "runtime/DateTime.h"
#include "runtime/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class File {
public:
    enum Mode : int {
        Read = 0,      // read, open existing; a regular file only (never a pipe, a device or
                       // a folder), and the open never waits
        Create = 1,    // write, create always (truncates)
        Append = 2,    // write, open always, positioned at the end
        ReadWrite = 3, // any other value: read and write, open always
    };

    // The path goes through expand_path. Reading falls back to a case-insensitive match of the
    // last path component when the exact name does not exist.
    File(const String& path, int mode);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool is_open() const { return m_fd >= 0; }
    uint32_t read(void* buffer, uint32_t n);
    // The bytes from the current position to the end of the file, at most `limit` of them;
    // empty when the file is not open.
    std::string read_to_end(size_t limit = SIZE_MAX);
    uint32_t skip(uint32_t n);
    uint32_t size() const;
    bool seek(uint32_t position);
    uint32_t tell() const;
    uint32_t write(const void* buffer, uint32_t n);
    // Asks the operating system to push the file's buffers to the device.
    void flush();

private:
    int m_fd { -1 };
};

// Who may read a file that write_file_atomically makes.
enum class FileAccess {
    AsBefore,  // the old file's permissions; a new name gets the usual ones (the umask's)
    OwnerOnly, // 0600: the user's own data (the city list, the forecasts)
};

// Writes `bytes` to a temporary file in the same folder and renames it over `path`, so a reader
// in another process sees either the old file or the whole new one. The path goes through
// expand_path. Returns false (and leaves the old file) on any failure, with errno kept from the
// call that failed.
bool write_file_atomically(const String& path, std::string_view bytes, FileAccess access = FileAccess::AsBefore);

// Keeps a copy of the file at `path` beside it under `copy_path`, or, when that name is taken by
// another file, under `copy_path` + "-2", "-3", ... up to "-99". The file stays where it is: the
// copy is a second link to it where the file system allows, else a copy of its bytes made under
// a temporary name and linked in. An existing copy is never written over; one that already
// holds the same bytes is taken as the copy. Returns the name of the copy, or empty (nothing
// kept) when none could be made. Both paths go through expand_path.
String keep_copy_aside(const String& path, const String& copy_path);

class FileInfo {
public:
    // Strips one trailing separator, expands the path and looks the file up.
    explicit FileInfo(const String& path);

    // Attribute bits of the device's file system, as attributes() gives them.
    static constexpr uint32_t ATTRIBUTE_READ_ONLY = 0x01;
    static constexpr uint32_t ATTRIBUTE_DIRECTORY = 0x10;
    static constexpr uint32_t ATTRIBUTE_NORMAL = 0x80;

    bool exists() const { return m_attributes != 0xFFFFFFFFu; }
    bool is_read_only() const { return exists() && (m_attributes & ATTRIBUTE_READ_ONLY); }
    bool is_folder() const { return exists() && (m_attributes & ATTRIBUTE_DIRECTORY); }

    const String& path() const { return m_path; }
    uint32_t attributes() const { return m_attributes; }
    uint32_t size_low() const { return m_size_low; }
    uint32_t size_high() const { return m_size_high; }
    DateTime creation_time() const { return m_creation_time; }
    DateTime last_write_time() const { return m_last_write_time; }
    // The last write as the file system keeps it: 100 ns ticks since 1601 in UTC. Ages are
    // measured from this (minutes_since_file_time), so that they are real elapsed time.
    int64_t last_write_file_time() const { return m_last_write_file_time; }
    int last_error() const { return m_last_error; }

private:
    String m_path;
    uint32_t m_attributes { 0xFFFFFFFFu };
    uint32_t m_size_low { 0 };
    uint32_t m_size_high { 0 };
    DateTime m_creation_time;
    DateTime m_last_write_time;
    int64_t m_last_write_file_time { 0 };
    int m_last_error { 0 };
};
