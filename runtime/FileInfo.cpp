#include "runtime/File.h"

#include "runtime/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds from 1 January 1601 to 1 January 1970, the two clocks' origins.
constexpr int64_t SECONDS_1601_TO_1970 = 11644473600;

int64_t file_time(int64_t seconds, int64_t nanoseconds)
{
    return (seconds + SECONDS_1601_TO_1970) * DateTime::TICKS_PER_SECOND + nanoseconds / 100;
}

}

FileInfo::FileInfo(const String& path)
    : m_path(path)
{
    String stripped = path;
    if (!stripped.empty() && (stripped.back() == u'/' || stripped.back() == u'\\'))
        stripped.pop_back();
    std::string native = native_path(stripped);

    // The last write comes from stat(2), which a preloaded clock (libfaketime, as the
    // end-to-end tests run the programs) moves with the clock it fakes, so that ages agree with
    // that clock; only the birth time, which stat(2) lacks, is asked of statx(2).
    struct stat info {};
    if (native.empty() || stat(native.c_str(), &info) != 0) {
        m_last_error = native.empty() ? ENOENT : errno;
        return;
    }
    bool read_only = access(native.c_str(), W_OK) != 0;
    if (S_ISDIR(info.st_mode))
        m_attributes = ATTRIBUTE_DIRECTORY | (read_only ? ATTRIBUTE_READ_ONLY : 0u);
    else
        m_attributes = read_only ? ATTRIBUTE_READ_ONLY : ATTRIBUTE_NORMAL;
    m_size_low = static_cast<uint32_t>(info.st_size);
    m_size_high = static_cast<uint32_t>(static_cast<uint64_t>(info.st_size) >> 32);
    m_last_write_file_time = file_time(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    m_last_write_time = DateTime::from_file_time(m_last_write_file_time);
    // Not every file system records when a file was made; its last write stands in then.
    struct statx birth {};
    bool has_birth = statx(AT_FDCWD, native.c_str(), 0, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME);
    m_creation_time = DateTime::from_file_time(
        has_birth ? file_time(birth.stx_btime.tv_sec, birth.stx_btime.tv_nsec) : m_last_write_file_time);
    m_last_error = 0;
}
