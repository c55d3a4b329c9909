#include "runtime/Paths.h"

// Sections: the program's own path and the macro values derived from it, the choice of the data
// folder, expand_path and join_path, and the file-system helpers (delete_file, for_each_file).
// Nothing here writes a log line or prepares a folder: the log and the files stand on these
// names (the data folder is made ready by runtime/DataFolder.h).

#include "platform/Folders.h"
#include "platform/FileSystem.h"

#include <algorithm>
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
std::optional<DataFolderChoice> s_data_folder;
uint32_t s_data_folder_decisions = 0;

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
    // Computed outside the lock: get_app_path takes it too. Should two threads both compute the
    // values, the first one kept is the one every caller sees.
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
    // The device's MAX_PATH ends the process at once with exit code 0, as fatal_error does. Its
    // "Gluck" line could never reach a log file: the log file's own name is made from this path,
    // and the log hands out a stream that writes nowhere while it is making one.
    if (path.size() > 1023)
        _exit(0);
    return path;
}

void override_app_path_for_testing(const String& path)
{
    std::lock_guard lock(s_app_path_lock);
    s_app_path_override = path;
    s_app_path_values.reset();
    s_data_folder.reset();
}

namespace {

DataFolderChoice decide_data_folder()
{
    DataFolderChoice choice;
    choice.program_folder = app_path_values().path;
    choice.path = choice.program_folder;
    std::string program_folder = to_utf8(choice.program_folder);
    // A writable program folder is laid out by the build or the install, folders included; the
    // files the programs write into it are the user's own all the same (0600).
    if (program_folder.empty() || platform::is_writable_folder(program_folder))
        return choice;
    std::string data_home = platform::data_home();
    if (data_home.empty()) {
        // Nowhere better to go: the writes fail in the program folder as they would have.
        choice.reason = DataFolderChoice::NoHomeFolder;
        return choice;
    }
    choice.reason = DataFolderChoice::ProgramFolderReadOnly;
    choice.path = from_utf8(data_home + "/orlek-weather");
    return choice;
}

}

DataFolderChoice data_folder_choice()
{
    {
        std::lock_guard lock(s_app_path_lock);
        if (s_data_folder)
            return *s_data_folder;
    }
    // Outside the lock, as the macro values are: deciding needs them, and they take the lock.
    DataFolderChoice choice = decide_data_folder();
    std::lock_guard lock(s_app_path_lock);
    if (!s_data_folder) {
        choice.decision = ++s_data_folder_decisions;
        s_data_folder = choice;
    }
    return *s_data_folder;
}

String get_data_path()
{
    return data_folder_choice().path;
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
