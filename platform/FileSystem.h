#pragma once
// Opening files the way the rest of the system expects: descriptors never leak into started
// programs, files in the temp folder are never reached through a symbolic link, and a file
// opened for reading is found without regard to the case of its name, as on the device.

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// open(2) with O_CLOEXEC added. For a file in the temp folder O_NOFOLLOW is added as well and
// the opened file must be a regular file of ours; anything else is closed and refused (EPERM).
// Opening for reading falls back to find_ignoring_case when the exact name does not exist.
// Returns the descriptor or -1 with errno set.
int open_file(const std::string& path, int flags, mode_t mode = 0666);

// True when `path` names an entry directly or further inside the temp folder.
bool is_in_temp_folder(const std::string& path);

// The path of the entry in the folder of `path` whose name equals the last component of `path`
// without regard to ASCII case; the smallest such name when several match. Other bytes must
// match exactly. Empty when there is none.
std::optional<std::string> find_ignoring_case(const std::string& path);

// Replaces the file at `path` whole: the bytes go to a temporary file in the same folder, which
// gets `mode`, reaches the device and is renamed over the old name; the folder is synced so
// that the rename lasts too. A reader in another process sees the old file or the new one,
// never a part. On failure the old file stays and the temporary one is removed. `written`,
// when given, receives the new file's status. The temporary file is named "." + the name + "." +
// six random characters + ".orlek-tmp", a name no user file has. The first replace into a folder
// in a process also removes the temporary files of that form and of the same kind (the same
// extension) that writers killed midway left there more than ten minutes ago.
// errno is kept from the call that failed.
bool replace_file(const std::string& path, std::string_view bytes, mode_t mode, struct stat* written = nullptr);

// Words for a failed call's errno value, for log lines: a process or system that has run out of
// file descriptors (EMFILE, ENFILE) is named as such, whatever the call was.
std::string describe_error(int error);

}
