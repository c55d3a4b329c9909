#include "runtime/DataFolder.h"

#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "runtime/File.h"
#include "runtime/Log.h"
#include "runtime/Paths.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The city list a package may ship in its program folder is about a kilobyte.
constexpr size_t MAX_SEEDED_SETTINGS_BYTES = 1u << 20;

// Held for the whole preparation, so that a second thread finds the folder made.
std::mutex s_prepare_lock;
uint32_t s_prepared_decision = 0; // the data_folder_choice().decision last prepared, 0 for none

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

void prepare(const DataFolderChoice& choice)
{
    switch (choice.reason) {
    case DataFolderChoice::ProgramFolderWritable:
        return;
    case DataFolderChoice::NoHomeFolder:
        get_log() << "get_data_path: " << choice.program_folder << " is not writable and there is no home folder\n";
        return;
    case DataFolderChoice::ProgramFolderReadOnly:
        break;
    }
    std::string folder = to_utf8(choice.path);
    if (!platform::make_folder_path(folder + "/downloads"))
        get_log() << "get_data_path: cannot make " << choice.path << "/downloads\n";
    close_to_others(folder);
    close_to_others(folder + "/downloads");
    get_log() << "get_data_path: " << choice.program_folder << " is not writable, the files go to " << choice.path << "\n";
    seed_settings(to_utf8(choice.program_folder), folder);
}

}

String prepare_data_folder()
{
    DataFolderChoice choice = data_folder_choice();
    std::lock_guard lock(s_prepare_lock);
    if (s_prepared_decision != choice.decision) {
        prepare(choice);
        s_prepared_decision = choice.decision;
    }
    return choice.path;
}
