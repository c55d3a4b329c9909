#pragma once
// Path macros, the program's own path and a few file-system helpers. Paths are UTF-16 in the
// system and UTF-8 on the Linux side; expand_path turns both separators into '/'.

#include "runtime/String.h"

#include <cstdint>

// Full path of the running executable (from /proc/self/exe, or the test override).
String get_app_path();

// Tests run the code in a program folder of their own: after this call get_app_path() returns
// `path` and the cached macro values (and the data folder) are computed anew from it.
void override_app_path_for_testing(const String& path);

// The folder that keeps what the programs write (downloads/ with the forecast files, and
// settings.xml); "%data_path%" stands for it. It is the program folder while this user may
// write into it (the build's app folder, a user install). A program folder that is not writable
// (a system package's) sends both programs to $XDG_DATA_HOME/orlek-weather, else
// ~/.local/share/orlek-weather. Both programs decide it here, so Weather reads exactly where
// Nimbor writes. The choice is a name only: prepare_data_folder (runtime/DataFolder.h) makes the
// folder with its downloads/ before the first file there is read or written.
struct DataFolderChoice {
    enum Reason {
        ProgramFolderWritable, // the data folder is the program folder
        NoHomeFolder,          // the program folder, read-only, for want of anywhere better
        ProgramFolderReadOnly, // the user's data folder
    };
    String path;
    String program_folder;
    Reason reason { ProgramFolderWritable };
    // Counts the choices made in this process (a test's override_app_path_for_testing makes
    // one anew), so that what is done once per choice can tell a new one from the last.
    uint32_t decision { 0 };
};

// Decided once per program path, on first use.
DataFolderChoice data_folder_choice();

// data_folder_choice().path.
String get_data_path();

// How a message to the user names one of the commands that come with the programs: in the build
// tree (a tools/ folder beside the program's folder holds it) the full path of the build's own
// program, such as /home/me/weather/build/tools/reg; installed, its installed name "weather-" +
// tool, which cannot clash with another program's "reg".
String user_command(const String& tool);

// True when the program runs from the build tree (its folder has build/tools beside it), where
// `make run` starts the feed gateway; installed, the `weather` launcher does.
bool runs_from_build_tree();

// Recognises one macro at position 0 ("%app_full_name%", "%app_path%", "%app_name%",
// "%data_path%", "%my_documents%", "%windows%", "%startup%", "%programs%", "%start_menu%",
// "%program_files%"), then copies the rest turning '\' and '/' into '/'.
String expand_path(const String& path);

// A file in the temp folder, the device's \Temp: <temp folder>/name, where name may be a path
// with macros and either separator (it goes through expand_path). Empty when there is no
// usable temp folder.
String temp_path(const String& name);

// The expanded path as a UTF-8 file-system name.
std::string native_path(const String& path);

// folder (one trailing separator removed) + "/" + name; just name when folder is empty.
String join_path(const String& folder, const String& name);

bool delete_file(const String& path);

class FileVisitor {
public:
    virtual ~FileVisitor() = default;
    // Each returns true to go on, false to stop the whole walk.
    virtual bool on_file(const String& path) = 0;
    virtual bool on_folder(const String& path) = 0;
};

// Walks one folder: files matching file_pattern, then folders matching folder_pattern (and,
// when recursive, their contents). Patterns use '*' and '?'. Always reports success.
bool for_each_file(FileVisitor& visitor, const String& folder, const String& file_pattern,
    const String& folder_pattern, bool recursive);
