#include "runtime/Paths.h"

// Sections: the program's own path and the macro values derived from it, the data folder,
// expand_path and join_path, and the file-system helpers (delete_file, for_each_file, execute_file).

#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/FileSystem.h"
#include "runtime/File.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fnmatch.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct AppPathValues {
    String full_name;
    String path;
    String name;
};

// The macro values are computed once; the lock only makes the first computation (and a test's
// override) safe should a worker thread get there first.
std::mutex s_app_path_lock;
std::optional<String> s_app_path_override;
std::optional<AppPathValues> s_app_path_values;
std::optional<String> s_data_path;

bool is_separator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

AppPathValues compute_app_path_values()
{
    AppPathValues values;
    values.full_name = get_app_path();
    size_t last = values.full_name.find_last_of(u"/\\");
    if (last != String::npos) {
        // Everything up to and including the last separator, then that separator removed.
        values.path = values.full_name.substr(0, last);
        values.name = values.full_name.substr(last + 1);
    } else {
        values.name = values.full_name;
    }
    return values;
}

AppPathValues app_path_values()
{
    {
        std::lock_guard lock(s_app_path_lock);
        if (s_app_path_values)
            return *s_app_path_values;
    }
    // Computed outside the lock: get_app_path may end the process through fatal_error, whose
    // log line needs these values again.
    AppPathValues values = compute_app_path_values();
    std::lock_guard lock(s_app_path_lock);
    if (!s_app_path_values)
        s_app_path_values = values;
    return *s_app_path_values;
}

String parent_of(const String& path)
{
    size_t last = path.find_last_of(u"/\\");
    return last == String::npos ? String() : path.substr(0, last);
}

String special_folder(int folder_id)
{
    // The program files folder is the one that holds the program's own folder; it follows the
    // program path (and so a test's program folder) rather than the test runner's location.
    if (folder_id == 38)
        return parent_of(app_path_values().path);
    return from_utf8(platform::special_folder(folder_id));
}

}

String get_app_path()
{
    {
        std::lock_guard lock(s_app_path_lock);
        if (s_app_path_override)
            return *s_app_path_override;
    }
    String path = from_utf8(platform::module_file_name());
    if (path.size() > 1023)
        fatal_error(u"get_app_path()", u"path is more then MAX_PATH long");
    return path;
}

void override_app_path_for_testing(const String& path)
{
    std::lock_guard lock(s_app_path_lock);
    s_app_path_override = path;
    s_app_path_values.reset();
    s_data_path.reset();
}

namespace {

// The city list a package may ship in its program folder is about a kilobyte.
constexpr size_t MAX_SEEDED_SETTINGS_BYTES = 1u << 20;

// What the programs keep is the user's own: a folder of theirs that others may enter is
// closed to them (a folder of someone else's is left as it is; its files are 0600 all the same).
void close_to_others(const std::string& folder)
{
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) == 0)
        return;
    if (chmod(folder.c_str(), info.st_mode & 0700) != 0)
        get_log() << "get_data_path: cannot close " << from_utf8(folder) << " to other users\n";
}

// On the first start with a read-only program folder, the city list it ships (a system
// package's, or one the administrator placed there) becomes the user's first list.
void seed_settings(const std::string& program_folder, const std::string& data_folder)
{
    std::string seeded = data_folder + "/settings.xml";
    struct stat info {};
    if (lstat(seeded.c_str(), &info) == 0 || errno != ENOENT)
        return;
    String shipped = from_utf8(program_folder + "/settings.xml");
    File file(shipped, File::Read);
    if (!file.is_open())
        return;
    if (file.size() > MAX_SEEDED_SETTINGS_BYTES) {
        get_log() << "get_data_path: " << shipped << " is too large to take\n";
        return;
    }
    std::string bytes = file.read_to_end(MAX_SEEDED_SETTINGS_BYTES);
    if (platform::replace_file(seeded, bytes, 0600))
        get_log() << "get_data_path: the city list starts from " << shipped << "\n";
    else
        get_log() << "get_data_path: cannot copy " << shipped << " to " << from_utf8(seeded) << "\n";
}

String compute_data_path()
{
    String app = app_path_values().path;
    std::string program_folder = to_utf8(app);
    // A writable program folder is laid out by the build or the install, folders included; the
    // files the programs write into it are the user's own all the same (0600).
    if (program_folder.empty() || platform::is_writable_folder(program_folder))
        return app;
    std::string data_home = platform::data_home();
    if (data_home.empty()) {
        // Nowhere better to go: the writes fail in the program folder as they would have.
        get_log() << "get_data_path: " << app << " is not writable and there is no home folder\n";
        return app;
    }
    std::string folder = data_home + "/orlek-weather";
    if (!platform::make_folder_path(folder + "/downloads"))
        get_log() << "get_data_path: cannot make " << from_utf8(folder) << "/downloads\n";
    close_to_others(folder);
    close_to_others(folder + "/downloads");
    get_log() << "get_data_path: " << app << " is not writable, the files go to " << from_utf8(folder) << "\n";
    seed_settings(program_folder, folder);
    return from_utf8(folder);
}

}

String get_data_path()
{
    {
        std::lock_guard lock(s_app_path_lock);
        if (s_data_path)
            return *s_data_path;
    }
    // Outside the lock, as the macro values are: the log lines need them.
    String path = compute_data_path();
    std::lock_guard lock(s_app_path_lock);
    if (!s_data_path)
        s_data_path = path;
    return *s_data_path;
}

String expand_path(const String& path)
{
    static constexpr struct {
        StringView macro;
        int folder_id; // 0 for the values derived from the program path
        int which;     // 0 full name, 1 folder, 2 file name, 3 the data folder
    } macros[] = {
        { u"%app_full_name%", 0, 0 },
        { u"%app_path%", 0, 1 },
        { u"%app_name%", 0, 2 },
        { u"%data_path%", 0, 3 },
        { u"%my_documents%", 5, 0 },
        { u"%windows%", 36, 0 },
        { u"%startup%", 7, 0 },
        { u"%programs%", 2, 0 },
        { u"%start_menu%", 11, 0 },
        { u"%program_files%", 38, 0 },
    };

    String result;
    StringView rest = path;
    for (const auto& entry : macros) {
        if (!rest.starts_with(entry.macro))
            continue;
        if (entry.folder_id != 0) {
            result = special_folder(entry.folder_id);
        } else if (entry.which == 3) {
            result = get_data_path();
        } else {
            // Only a path that starts with one of these needs the program's own path.
            AppPathValues values = app_path_values();
            result = entry.which == 0 ? values.full_name : entry.which == 1 ? values.path : values.name;
        }
        rest.remove_prefix(entry.macro.size());
        break;
    }
    result.reserve(result.size() + rest.size());
    for (char16_t c : rest)
        result.push_back(is_separator(c) ? u'/' : c);
    return result;
}

String temp_path(const String& name)
{
    std::string folder = platform::temp_folder();
    if (folder.empty())
        return String();
    return join_path(from_utf8(folder), expand_path(name));
}

std::string native_path(const String& path)
{
    return to_utf8(expand_path(path));
}

String join_path(const String& folder, const String& name)
{
    if (folder.empty())
        return name;
    String joined = folder;
    if (is_separator(joined.back()))
        joined.pop_back();
    joined.push_back(u'/');
    joined += name;
    return joined;
}

bool delete_file(const String& path)
{
    return unlink(native_path(path).c_str()) == 0;
}

// for_each_file

namespace {

struct FolderEntry {
    std::string name;
    bool is_folder;
    bool is_link;
};

// The device matches search patterns without regard to case, and "*.*" matches every name,
// with or without a dot.
bool matches_pattern(const std::string& pattern, const std::string& name)
{
    if (pattern == "*.*")
        return true;
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// The entries of one folder in name order, so a walk is the same on every file system.
std::vector<FolderEntry> list_folder(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return entries;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        struct stat info {};
        std::string full = folder + "/" + name;
        if (lstat(full.c_str(), &info) != 0)
            continue;
        bool is_link = S_ISLNK(info.st_mode);
        if (is_link && stat(full.c_str(), &info) != 0)
            continue;
        entries.push_back({ name, S_ISDIR(info.st_mode), is_link });
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

// Returns false when the visitor stopped the walk.
bool walk_folder(FileVisitor& visitor, const String& folder, const std::string& file_pattern,
    const std::string& folder_pattern, bool recursive)
{
    std::vector<FolderEntry> entries = list_folder(native_path(folder));
    for (const FolderEntry& entry : entries) {
        if (entry.is_folder || !matches_pattern(file_pattern, entry.name))
            continue;
        if (!visitor.on_file(join_path(folder, from_utf8(entry.name))))
            return false;
    }
    for (const FolderEntry& entry : entries) {
        if (!entry.is_folder || entry.name == "." || entry.name == ".." || !matches_pattern(folder_pattern, entry.name))
            continue;
        String sub_folder = join_path(folder, from_utf8(entry.name));
        if (!visitor.on_folder(sub_folder))
            return false;
        // A linked folder is reported but not entered, so a link back up cannot make the walk
        // endless.
        if (recursive && !entry.is_link && !walk_folder(visitor, sub_folder, file_pattern, folder_pattern, recursive))
            return false;
    }
    return true;
}

}

bool for_each_file(FileVisitor& visitor, const String& folder, const String& file_pattern,
    const String& folder_pattern, bool recursive)
{
    walk_folder(visitor, folder, to_utf8(file_pattern), to_utf8(folder_pattern), recursive);
    return true;
}

// execute_file

namespace {

bool ascii_equal_ignoring_case(StringView a, StringView b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? a[i] + 32 : a[i];
        char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i];
        if (x != y)
            return false;
    }
    return true;
}

bool is_web_address(StringView address)
{
    auto starts = [&](StringView prefix) {
        return address.size() > prefix.size() && ascii_equal_ignoring_case(address.substr(0, prefix.size()), prefix);
    };
    return starts(u"http://") || starts(u"https://");
}

}

bool execute_file(const String& file, const String& parameters)
{
    String expanded = expand_path(file);
    get_log() << u"execute_file(" << expanded << u"} {" << parameters << u")\n";

    size_t last = expanded.find_last_of(u'/');
    StringView name = last == String::npos ? StringView(expanded) : StringView(expanded).substr(last + 1);
    if (ascii_equal_ignoring_case(name, u"iexplore.exe") || ascii_equal_ignoring_case(name, u"iexplore")) {
        // The browser is the desktop's default one. Only web addresses are handed over, each as
        // one argument, so a parameter can neither name a local program nor pass an option.
        if (!is_web_address(parameters))
            return false;
        return platform::spawn_program("xdg-open", { to_utf8(parameters) });
    }
    if (expanded.empty())
        return false;
    // Any other file is opened with the application the desktop associates with it. xdg-open
    // takes exactly one argument, so parameters for such a file have no place to go.
    std::string target = to_utf8(expanded);
    if (target.front() == '-')
        target.insert(0, "./");
    return platform::spawn_program("xdg-open", { target });
}

namespace {

// The build's tools folder beside the program's own folder, or empty when there is none.
std::string build_tools_folder()
{
    String folder = app_path_values().path;
    size_t last = folder.find_last_of(u"/");
    if (last == String::npos)
        return {};
    std::string tools = to_utf8(folder.substr(0, last)) + "/tools";
    struct stat info {};
    if (stat((tools + "/reg").c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return tools;
}

}

bool runs_from_build_tree()
{
    return !build_tools_folder().empty();
}

String user_command(const String& tool)
{
    std::string tools = build_tools_folder();
    if (!tools.empty())
        return from_utf8(tools) + u"/" + tool;
    return u"weather-" + tool;
}
