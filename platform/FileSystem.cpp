#include "platform/FileSystem.h"

#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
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

bool replace_file(const std::string& path, std::string_view bytes, mode_t mode, struct stat* written)
{
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return false;
    std::string temp = folder + "/." + name + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    bool ok = write_all(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0 && fstat(fd, &status) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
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

}
