#include "platform/FileSystem.h"

#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int open_exact(const std::string& path, int flags, mode_t mode, bool in_temp)
{
    flags |= O_CLOEXEC;
    // In the temp folder the file is emptied only once it has proved to be ours.
    bool truncate = in_temp && (flags & O_TRUNC);
    // Opening a pipe or a device placed under our name would wait for its other end, so the
    // open itself does not wait; the check below refuses anything but a regular file.
    bool wanted_nonblocking = flags & O_NONBLOCK;
    if (in_temp)
        flags = (flags | O_NOFOLLOW | O_NONBLOCK) & ~O_TRUNC;
    int fd;
    do
        fd = open(path.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 || !in_temp)
        return fd;
    // The temp folder may be one the user shares with others ($TMPDIR=/tmp): a file another
    // user placed there under our name is not ours to write into or to trust.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    if (!wanted_nonblocking && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (truncate && ftruncate(fd, 0) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}

bool is_in_temp_folder(const std::string& path)
{
    std::string temp = temp_folder();
    if (temp.empty())
        return false;
    if (temp == "/")
        return !path.empty() && path.front() == '/';
    return path.size() > temp.size() && path.compare(0, temp.size(), temp) == 0 && path[temp.size()] == '/';
}

std::optional<std::string> find_ignoring_case(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> best;
    while (dirent* entry = readdir(dir)) {
        // strcasecmp folds ASCII letters only in the C locale the programs run in, which is
        // what makes "RUSSIAN.lng" find "russian.lng" while other bytes must be equal.
        if (strcasecmp(entry->d_name, name.c_str()) == 0 && (!best || *best > entry->d_name))
            best = entry->d_name;
    }
    closedir(dir);
    if (!best)
        return std::nullopt;
    return slash == std::string::npos ? *best : path.substr(0, slash + 1) + *best;
}

int open_file(const std::string& path, int flags, mode_t mode)
{
    bool in_temp = is_in_temp_folder(path);
    int fd = open_exact(path, flags, mode, in_temp);
    if (fd >= 0 || errno != ENOENT || (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT))
        return fd;
    std::optional<std::string> other = find_ignoring_case(path);
    if (!other || *other == path) {
        errno = ENOENT;
        return -1;
    }
    return open_exact(*other, flags, mode, in_temp);
}

namespace {

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

}

namespace {

// A temporary file of replace_file is "." + the name + "." + six characters from mkostemps +
// TEMPORARY_MARK. The mark is what makes the name ours: a user's own ".settings.xml.backup" has
// the same shape without it, and the sweep below must never take such a file.
constexpr std::string_view TEMPORARY_MARK = ".orlek-tmp";
constexpr size_t TEMPORARY_RANDOM = 7; // "." and six characters
// A writer takes well under a second between making its temporary file and renaming it; one
// this old was left by a writer that was killed.
constexpr time_t STALE_TEMPORARY_SECONDS = 10 * 60;

std::string_view extension_of(std::string_view name)
{
    size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
}

// Removes what writers of the same kind of file (the same extension) left in `folder` when they
// were killed between making their temporary file and renaming it. Done once per process for
// each folder and kind: the next writer after a kill cleans up, and a busy writer does not scan
// the folder again at every file.
void remove_stale_temporaries(const std::string& folder, const std::string& name)
{
    static std::mutex lock;
    static std::set<std::string> swept;
    std::string_view kind = extension_of(name);
    {
        std::lock_guard guard(lock);
        if (!swept.insert(folder + '/' + std::string(kind)).second)
            return;
    }
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return;
    time_t now = time(nullptr);
    uid_t me = geteuid();
    while (dirent* entry = readdir(directory)) {
        std::string_view entry_name = entry->d_name;
        size_t suffix = TEMPORARY_RANDOM + TEMPORARY_MARK.size();
        if (entry_name.size() < 2 + suffix || entry_name[0] != '.' || !entry_name.ends_with(TEMPORARY_MARK)
            || entry_name[entry_name.size() - suffix] != '.')
            continue;
        std::string_view target = entry_name.substr(1, entry_name.size() - 1 - suffix);
        if (extension_of(target) != kind)
            continue;
        struct stat status {};
        if (fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)
            || status.st_uid != me || now - status.st_mtime < STALE_TEMPORARY_SECONDS)
            continue;
        unlinkat(dirfd(directory), entry->d_name, 0);
    }
    closedir(directory);
}

}

bool replace_file(const std::string& path, std::string_view bytes, mode_t mode, struct stat* written)
{
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return false;
    remove_stale_temporaries(folder, name);
    std::string temp = folder + "/." + name + ".XXXXXX" + std::string(TEMPORARY_MARK);
    int fd = mkostemps(temp.data(), static_cast<int>(TEMPORARY_MARK.size()), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    bool ok = write_all(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0 && fstat(fd, &status) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        unlink(temp.c_str());
        errno = error;
        return false;
    }
    int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
    if (written)
        *written = status;
    return true;
}

std::string describe_error(int error)
{
    std::string words = std::strerror(error);
    if (error == EMFILE)
        return "out of file descriptors (" + words + ")";
    if (error == ENFILE)
        return "out of file descriptors in the whole system (" + words + ")";
    return words;
}

}
