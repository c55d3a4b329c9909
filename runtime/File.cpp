#include "runtime/File.h"

#include "platform/FileSystem.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files in the temp folder (the logs) are readable by their user only; elsewhere the user's
// umask decides, as for any program.
mode_t creation_mode(const std::string& path)
{
    return platform::is_in_temp_folder(path) ? 0600 : 0666;
}

// Only a regular file is read. A pipe placed under the name of a file the programs read would
// hold the open until something writes into it, and a device (a link to /dev/zero) never ends:
// neither is opened for long. The name is looked at first so that a device is not opened at
// all; the open itself does not wait, and what it opened is looked at again, since the name may
// have changed in between.
int open_regular_file(const std::string& native)
{
    struct stat status {};
    if (stat(native.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    int fd = platform::open_file(native, O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // Regular files do not care for the flag; it is taken off so that reads are plain.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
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
    if (mode == Read) {
        m_fd = open_regular_file(native);
        return;
    }
    m_fd = platform::open_file(native, flags, creation_mode(native));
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
// Plain reads, without a stream: this also runs when the process has no descriptor left, and
// the answer is then the usual umask.
mode_t current_umask()
{
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 022;
    char text[4096];
    ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0)
        return 022;
    text[length] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    if (!line)
        return 022;
    return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8));
}

}

bool write_file_atomically(const String& path, std::string_view bytes, FileAccess access)
{
    std::string target = native_path(path);
    mode_t mode = 0600;
    if (access == FileAccess::AsBefore) {
        // The new file keeps the old one's permissions; a new name gets the usual ones.
        struct stat old_info {};
        mode = stat(target.c_str(), &old_info) == 0 ? (old_info.st_mode & 07777) : (0666 & ~current_umask());
    }
    return platform::replace_file(target, bytes, mode);
}

// keep_copy_aside

namespace {

bool same_bytes(int a, int b)
{
    char piece_a[16384];
    char piece_b[sizeof piece_a];
    for (;;) {
        ssize_t got_a = read(a, piece_a, sizeof piece_a);
        if (got_a < 0)
            return false;
        // A short read of a regular file happens only at its end, so b is read to the same length.
        ssize_t got_b = got_a == 0 ? read(b, piece_b, 1) : read(b, piece_b, static_cast<size_t>(got_a));
        if (got_b != got_a)
            return false;
        if (got_a == 0)
            return true;
        if (std::memcmp(piece_a, piece_b, static_cast<size_t>(got_a)) != 0)
            return false;
    }
}

// Whether the file at `copy` already keeps what `original` holds: the same file (a link made
// by an earlier run) or the same bytes.
bool already_kept(const std::string& original, const std::string& copy)
{
    int a = open(original.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int b = open(copy.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    bool kept = false;
    struct stat status_a {};
    struct stat status_b {};
    if (a >= 0 && b >= 0 && fstat(a, &status_a) == 0 && fstat(b, &status_b) == 0 && S_ISREG(status_a.st_mode)
        && S_ISREG(status_b.st_mode)) {
        kept = (status_a.st_dev == status_b.st_dev && status_a.st_ino == status_b.st_ino)
            || (status_a.st_size == status_b.st_size && same_bytes(a, b));
    }
    if (a >= 0)
        close(a);
    if (b >= 0)
        close(b);
    return kept;
}

// A copy of the bytes under a temporary name, linked in under `copy` (which fails when the
// name is taken, as link(2) never replaces).
bool copy_bytes_to(const std::string& original, const std::string& copy)
{
    int in = open(original.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat status {};
    if (fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(in);
        return false;
    }
    std::string temporary = copy + ".XXXXXX";
    int out = mkostemp(temporary.data(), O_CLOEXEC);
    bool ok = out >= 0;
    char piece[16384];
    while (ok) {
        ssize_t got = read(in, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = write(out, piece, static_cast<size_t>(got)) == got;
    }
    close(in);
    if (out >= 0) {
        ok = fchmod(out, status.st_mode & 0600) == 0 && fsync(out) == 0 && ok;
        ok = close(out) == 0 && ok;
        ok = ok && link(temporary.c_str(), copy.c_str()) == 0;
        int error = errno;
        unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}

}

String keep_copy_aside(const String& path, const String& copy_path)
{
    std::string original = native_path(path);
    std::string base = native_path(copy_path);
    for (int number = 1; number <= 99; ++number) {
        std::string copy = number == 1 ? base : base + "-" + std::to_string(number);
        // A second name for the same file costs no space, so it works on a full disk too; the
        // file system refuses it only where it has no such links (or across mounts).
        if (link(original.c_str(), copy.c_str()) == 0)
            return from_utf8(copy);
        int error = errno;
        if (error != EEXIST) {
            if (copy_bytes_to(original, copy))
                return from_utf8(copy);
            error = errno;
        }
        if (error != EEXIST)
            return String();
        if (already_kept(original, copy))
            return from_utf8(copy);
    }
    return String();
}
