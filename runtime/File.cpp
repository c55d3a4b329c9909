#include "runtime/File.h"

#include "platform/FileSystem.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files in the temp folder (the logs) are readable by their user only; elsewhere the user's
// umask decides, as for any program.
mode_t creation_mode(const std::string& path)
{
    return platform::is_in_temp_folder(path) ? 0600 : 0666;
}

}

File::File(const String& path, int mode)
{
    std::string native = native_path(path);
    int flags;
    switch (mode) {
    case Read:
        flags = O_RDONLY;
        break;
    case Create:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case Append:
        flags = O_WRONLY | O_CREAT;
        break;
    default:
        flags = O_RDWR | O_CREAT;
        break;
    }
    m_fd = platform::open_file(native, flags, creation_mode(native));
    // A folder is not a file: reading one would count a folder named "english.lng" as an
    // empty language file.
    struct stat status {};
    if (m_fd >= 0 && mode == Read && (fstat(m_fd, &status) != 0 || S_ISDIR(status.st_mode))) {
        close(m_fd);
        m_fd = -1;
    }
    if (m_fd >= 0 && mode == Append && lseek(m_fd, 0, SEEK_END) < 0) {
        close(m_fd);
        m_fd = -1;
    }
}

File::~File()
{
    if (m_fd >= 0)
        close(m_fd);
}

uint32_t File::read(void* buffer, uint32_t n)
{
    if (!is_open())
        return 0;
    uint32_t done = 0;
    char* bytes = static_cast<char*>(buffer);
    while (done < n) {
        ssize_t got = ::read(m_fd, bytes + done, n - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

std::string File::read_to_end(size_t limit)
{
    // Read in pieces rather than by the size, so a file that grows or a pipe reads whole too.
    std::string bytes;
    char piece[16384];
    while (bytes.size() < limit) {
        uint32_t got = read(piece, static_cast<uint32_t>(std::min(sizeof piece, limit - bytes.size())));
        if (got == 0)
            break;
        bytes.append(piece, got);
    }
    return bytes;
}

uint32_t File::skip(uint32_t n)
{
    if (!is_open())
        return 0;
    off_t here = lseek(m_fd, 0, SEEK_CUR);
    struct stat info {};
    if (here < 0 || fstat(m_fd, &info) != 0)
        return 0;
    // Skipping stops at the end of the file, so the count says how much was really passed over.
    off_t end = info.st_size > here ? info.st_size : here;
    off_t target = here + static_cast<off_t>(n) < end ? here + static_cast<off_t>(n) : end;
    if (lseek(m_fd, target, SEEK_SET) < 0)
        return 0;
    return static_cast<uint32_t>(target - here);
}

uint32_t File::size() const
{
    if (!is_open())
        return 0;
    struct stat info {};
    if (fstat(m_fd, &info) != 0 || info.st_size < 0)
        return 0;
    return info.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(info.st_size);
}

bool File::seek(uint32_t position)
{
    if (!is_open())
        return false;
    return lseek(m_fd, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

uint32_t File::tell() const
{
    if (!is_open())
        return 0;
    off_t here = lseek(m_fd, 0, SEEK_CUR);
    return here < 0 ? 0 : static_cast<uint32_t>(here);
}

uint32_t File::write(const void* buffer, uint32_t n)
{
    if (!is_open())
        return 0;
    uint32_t done = 0;
    const char* bytes = static_cast<const char*>(buffer);
    while (done < n) {
        ssize_t put = ::write(m_fd, bytes + done, n - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<uint32_t>(put);
    }
    return done;
}

void File::flush()
{
    if (is_open())
        fdatasync(m_fd);
}

// write_file_atomically

namespace {

// The umask of the process, read without changing it (umask(2) can only be read by setting it,
// which would race with other threads creating files).
mode_t current_umask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

}

bool write_file_atomically(const String& path, std::string_view bytes)
{
    std::string target = native_path(path);
    // The new file keeps the old one's permissions; a new name gets the usual ones.
    struct stat old_info {};
    mode_t mode = stat(target.c_str(), &old_info) == 0 ? (old_info.st_mode & 07777) : (0666 & ~current_umask());
    return platform::replace_file(target, bytes, mode);
}
