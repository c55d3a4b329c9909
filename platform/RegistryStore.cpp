#include "platform/RegistryStore.h"

// Sections: the shared store with its cache and its locked read-modify-write.

#include "platform/FileSystem.h"
#include "platform/Folders.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unicode/ucasemap.h>
#include <unicode/ustring.h>
#include <unistd.h>

namespace platform {

// The shared store

namespace {

int64_t nanoseconds(const timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// How close to the present a time stamp must be for the file to count as racy. Wide enough for
// the coarse clocks file systems stamp with.
constexpr int64_t RACY_WINDOW_NS = 1000000000;

bool is_racy(int64_t mtime_ns)
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now) - mtime_ns < RACY_WINDOW_NS;
}

// Reads a whole file through an open descriptor.
bool read_all(int fd, std::string& out)
{
    char buffer[16384];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        out.append(buffer, static_cast<size_t>(got));
    }
}

// Makes the folder and its missing parents, the new ones private to the user.
bool make_folders(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash)))
        return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}

RegistryStore::RegistryStore(std::string root_name)
    : m_root(std::move(root_name))
{
}

RegistryStore& RegistryStore::for_root(std::string_view root_name)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<RegistryStore>, std::less<>> stores;
    std::lock_guard guard(lock);
    auto found = stores.find(root_name);
    if (found == stores.end())
        found = stores.emplace(std::string(root_name), std::unique_ptr<RegistryStore>(new RegistryStore(std::string(root_name)))).first;
    return *found->second;
}

std::string RegistryStore::file_path() const
{
    std::string folder = registry_folder();
    return folder.empty() ? std::string() : folder + "/" + m_root + ".reg";
}

uint64_t RegistryStore::parse_count() const
{
    std::lock_guard guard(m_lock);
    return m_parse_count;
}

std::optional<std::string> RegistryStore::full_key(std::string_view sub_key) const
{
    // One trailing separator is allowed, as the device allows it.
    if (!sub_key.empty() && sub_key.back() == '\\')
        sub_key.remove_suffix(1);
    std::string key = m_root;
    if (!sub_key.empty()) {
        key += '\\';
        key += sub_key;
    }
    if (!is_writable_key(key))
        return std::nullopt;
    return key;
}

void RegistryStore::refresh()
{
    std::string path = file_path();
    if (path != m_cached_path) {
        // The registry folder moved (a test's own folder): nothing cached holds any more.
        m_cached_path = path;
        m_identity.reset();
    }
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        Identity absent;
        if (m_identity != absent) {
            m_file = RegistryFile();
            m_identity = absent;
        }
        return;
    }
    Identity seen { true, info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim) };
    if (m_identity == seen && !m_racy)
        return;

    // The identity recorded is that of the file actually read, which a rename may have made
    // newer than the one just looked at.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        // No descriptor is left to read it with: a shortage of the moment, not a change of the
        // file. What was read last stands (forgetting it would switch the log off, and on again
        // emptied, at the next line) and the file is read as soon as a descriptor is free.
        m_identity.reset();
        return;
    }
    std::string text;
    if (fd < 0 || fstat(fd, &info) != 0 || !read_all(fd, text)) {
        if (fd >= 0)
            close(fd);
        m_file = RegistryFile();
        m_identity.reset();
        return;
    }
    close(fd);
    m_file = RegistryFile::parse(text);
    ++m_parse_count;
    m_identity = Identity { true, info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim) };
    m_racy = is_racy(m_identity->mtime_ns);
}

std::optional<RegistryValue> RegistryStore::query(std::string_view sub_key, std::string_view name)
{
    std::optional<std::string> key = full_key(sub_key);
    if (!key)
        return std::nullopt;
    std::lock_guard guard(m_lock);
    refresh();
    const RegistryValue* value = m_file.find(*key, name);
    if (!value)
        return std::nullopt;
    return *value;
}

template<typename Change>
bool RegistryStore::modify(Change change)
{
    std::lock_guard guard(m_lock);
    std::string path = file_path();
    if (path.empty())
        return false;
    std::string folder = path.substr(0, path.find_last_of('/'));
    if (!make_folders(folder))
        return false;

    // The lock file stays in place for good; the registry file itself is replaced by every
    // write, so a lock on it would guard a file that is no longer there.
    int lock_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0)
        return false;
    int locked;
    do
        locked = flock(lock_fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        close(lock_fd);
        return false;
    }

    bool ok = false;
    std::string text;
    mode_t mode = 0600;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool readable = false;
    if (fd >= 0) {
        struct stat info {};
        readable = fstat(fd, &info) == 0 && read_all(fd, text);
        mode = info.st_mode & 07777;
        close(fd);
    } else {
        // Only a missing file may be started afresh; one that cannot be read is never replaced
        // by a file without its values.
        readable = errno == ENOENT;
    }

    if (readable) {
        RegistryFile file = RegistryFile::parse(text);
        ++m_parse_count;
        if (change(file)) {
            struct stat written {};
            if (replace_file(path, file.to_text(), mode, &written)) {
                // What was written is what this process reads next, without parsing it.
                m_cached_path = path;
                m_file = std::move(file);
                m_identity = Identity { true, written.st_dev, written.st_ino, written.st_size, nanoseconds(written.st_mtim) };
                m_racy = is_racy(m_identity->mtime_ns);
                ok = true;
            }
        }
    }
    close(lock_fd);
    return ok;
}

bool RegistryStore::set(std::string_view sub_key, std::string_view name, const RegistryValue& value)
{
    std::optional<std::string> key = full_key(sub_key);
    if (!key || has_control_character(name))
        return false;
    return modify([&](RegistryFile& file) { return file.set(*key, name, value); });
}

bool RegistryStore::erase(std::string_view sub_key, std::string_view name)
{
    std::optional<std::string> key = full_key(sub_key);
    if (!key)
        return false;
    return modify([&](RegistryFile& file) { return file.erase(*key, name); });
}

bool RegistryStore::create_key(std::string_view sub_key)
{
    std::optional<std::string> key = full_key(sub_key);
    if (!key)
        return false;
    bool present = false;
    bool ok = modify([&](RegistryFile& file) {
        present = file.has_key(*key);
        return !present && file.create_key(*key);
    });
    return ok || present;
}

}
