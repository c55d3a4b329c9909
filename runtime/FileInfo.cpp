/*
 * Fills a FileInfo from a single statx call in the constructor, turning the result into the
 * device's attribute bits, a split size and 1601-based times; a failed lookup returns early with
 * the attributes still 0xFFFFFFFF, which is what makes exists() false.
 */
#include "runtime/File.h"

#include "runtime/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds from 1 January 1601 to 1 January 1970, the two clocks' origins.
constexpr int64_t SECONDS_1601_TO_1970 = 11644473600;

int64_t file_time(const statx_timestamp& time)
{
    return (static_cast<int64_t>(time.tv_sec) + SECONDS_1601_TO_1970) * DateTime::TICKS_PER_SECOND + time.tv_nsec / 100;
}

}

FileInfo::FileInfo(const String& path)
    : m_path(path)
{
    String stripped = path;
    // Only one separator goes, so "a//" is looked up as "a/", while path() keeps the text as it
    // was given.
    if (!stripped.empty() && (stripped.back() == u'/' || stripped.back() == u'\\'))
        stripped.pop_back();
    std::string native = native_path(stripped);

    struct statx info {};
    if (native.empty() || statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        m_last_error = native.empty() ? ENOENT : errno;
        return;
    }
    bool read_only = access(native.c_str(), W_OK) != 0;
    if (S_ISDIR(info.stx_mode))
        m_attributes = ATTRIBUTE_DIRECTORY | (read_only ? ATTRIBUTE_READ_ONLY : 0u);
    else
        m_attributes = read_only ? ATTRIBUTE_READ_ONLY : ATTRIBUTE_NORMAL;
    // A file of 5 GiB gives low 1073741824 and high 1.
    m_size_low = static_cast<uint32_t>(info.stx_size);
    m_size_high = static_cast<uint32_t>(info.stx_size >> 32);
    m_last_write_file_time = file_time(info.stx_mtime);
    m_last_write_time = DateTime::from_file_time(m_last_write_file_time);
    // Not every file system records when a file was made; its last change stands in then.
    m_creation_time = DateTime::from_file_time(file_time((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime));
    m_last_error = 0;
}
