#include "platform/Folders.h"

// Sections: the program's own file, the private folders (temp and runtime), the registry
// folder, and the desktop's counterparts of the device's shell folders.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string environment(const char* name)
{
    const char* value = getenv(name);
    return value ? std::string(value) : std::string();
}

std::string without_trailing_slashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string home_folder()
{
    return without_trailing_slashes(environment("HOME"));
}

// $XDG_CACHE_HOME, else ~/.cache.
std::string cache_home()
{
    std::string cache = without_trailing_slashes(environment("XDG_CACHE_HOME"));
    if (!cache.empty() && cache.front() == '/')
        return cache;
    std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.cache";
}

// Makes `path` (whose parent must exist) a folder only its user may enter, or accepts it when it
// already is one. Unlike make_private_folder an existing folder is never tightened: one that
// others could enter may already hold their files (a lock file they keep locked, a socket of
// theirs), so it is not ours to trust. `why` tells what was wrong with a refused one.
bool make_own_folder(const std::string& path, std::string& why)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        why = S_ISLNK(info.st_mode) ? "a link" : "not a folder";
        return false;
    }
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "owner %u, mode %04o; it must be this user's (%u) with mode 0700",
            static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_mode & 07777), static_cast<unsigned>(geteuid()));
        why = text;
        return false;
    }
    return true;
}

// The folder for lock files, sockets and (without $TMPDIR) temporary files: `wanted`, when it is
// (or can be made) this user's own. Another local user can make /tmp/orlek-<uid> first, or a
// folder can have been opened up; then it is refused, said so on standard error once, and a
// private folder in the user's cache folder serves instead.
std::string own_folder_or_fallback(const std::string& wanted)
{
    std::string why;
    if (make_own_folder(wanted, why))
        return wanted;
    std::string cache = cache_home();
    std::string fallback = cache.empty() ? std::string() : cache + "/orlek/run";
    std::string fallback_why;
    bool usable = !fallback.empty() && make_folder_path(cache + "/orlek") && make_own_folder(fallback, fallback_why);
    static std::mutex told_lock;
    static std::set<std::string> told;
    std::lock_guard guard(told_lock);
    if (told.insert(wanted).second) {
        std::string program = module_file_name();
        program = program.substr(program.find_last_of('/') + 1);
        if (usable)
            std::fprintf(stderr, "%s: the folder %s is refused (%s); using %s instead\n", program.c_str(), wanted.c_str(),
                why.c_str(), fallback.c_str());
        else
            std::fprintf(stderr, "%s: the folder %s is refused (%s), and no private folder could be made in its place%s%s\n",
                program.c_str(), wanted.c_str(), why.c_str(), fallback.empty() ? "" : ": ", fallback.empty() ? "" : (fallback + ": " + fallback_why).c_str());
    }
    return usable ? fallback : std::string();
}

std::string private_tmp_folder()
{
    return own_folder_or_fallback("/tmp/orlek-" + std::to_string(geteuid()));
}

// $XDG_CONFIG_HOME, else ~/.config.
std::string config_home()
{
    std::string config = without_trailing_slashes(environment("XDG_CONFIG_HOME"));
    if (!config.empty() && config.front() == '/')
        return config;
    std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.config";
}

// One entry of user-dirs.dirs (see user_dir_in_text).
std::string user_dir(const std::string& key)
{
    std::string config = config_home();
    if (config.empty())
        return {};
    std::ifstream in(config + "/user-dirs.dirs");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return user_dir_in_text(text, key, home_folder());
}

std::string parent_folder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}

std::string user_dir_in_text(std::string_view text, std::string_view key, const std::string& home)
{
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line.compare(start, key.size(), key) != 0)
            continue;
        size_t equals = start + key.size();
        if (equals >= line.size() || line[equals] != '=')
            continue;
        std::string_view quoted = line.substr(equals + 1);
        if (quoted.size() < 2 || quoted.front() != '"')
            continue;
        size_t close = quoted.find('"', 1);
        if (close == std::string_view::npos)
            continue;
        std::string value(quoted.substr(1, close - 1));
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty())
                return {};
            value = home + value.substr(5);
        }
        if (value.empty() || value.front() != '/')
            continue;
        return without_trailing_slashes(value);
    }
    return {};
}

bool make_private_folder(const std::string& path)
{
    // Another user could prepare the path to catch our files: only a real folder of ours will do.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

std::string module_file_name()
{
    // The link's target can be longer than any fixed buffer; grow until it fits.
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string temp_folder()
{
    // A folder the user chose is taken as it is; the shared /tmp itself is never used, only a
    // private folder inside it.
    std::string chosen = without_trailing_slashes(environment("TMPDIR"));
    if (!chosen.empty())
        return chosen;
    return private_tmp_folder();
}

std::string runtime_folder()
{
    std::string runtime = without_trailing_slashes(environment("XDG_RUNTIME_DIR"));
    if (!runtime.empty())
        return own_folder_or_fallback(runtime + "/orlek");
    return private_tmp_folder();
}

std::string registry_folder()
{
    std::string chosen = without_trailing_slashes(environment("ORLEK_REGISTRY"));
    if (!chosen.empty())
        return chosen;
    std::string config = config_home();
    return config.empty() ? std::string() : config + "/orlek/registry";
}

std::string data_home()
{
    std::string data = without_trailing_slashes(environment("XDG_DATA_HOME"));
    if (!data.empty() && data.front() == '/')
        return data;
    std::string home = home_folder();
    return home.empty() ? std::string() : home + "/.local/share";
}

bool is_writable_folder(const std::string& path)
{
    // access() also answers for a read-only mount, which no mode shows.
    if (access(path.c_str(), W_OK) != 0)
        return false;
    if (geteuid() != 0)
        return true;
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0222) != 0;
}

bool make_folder_path(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    // Each prefix that ends before a '/', then the whole path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string special_folder(int folder_id)
{
    switch (folder_id) {
    case 5: { // documents
        std::string documents = user_dir("XDG_DOCUMENTS_DIR");
        if (!documents.empty())
            return documents;
        std::string home = home_folder();
        return home.empty() ? std::string() : home + "/Documents";
    }
    case 7: { // startup: programs started when the user logs in
        std::string config = config_home();
        return config.empty() ? std::string() : config + "/autostart";
    }
    case 2:    // programs of the start menu
    case 11: { // the start menu itself
        std::string data = data_home();
        return data.empty() ? std::string() : data + "/applications";
    }
    case 38: // program files: the folder that holds the program's own folder
        return parent_folder(parent_folder(module_file_name()));
    default: // 36, the system folder, has no counterpart a program should write to
        return {};
    }
}

}
