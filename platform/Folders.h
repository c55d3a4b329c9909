#pragma once
// Where things live on this machine. All paths are UTF-8 and carry no trailing '/'.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The running executable's full path (/proc/self/exe).
std::string module_file_name();

// $TMPDIR, else /tmp/orlek-<uid> (created with mode 0700 and checked to be ours, not a link).
// A /tmp/orlek-<uid> that is not ours alone is refused as for runtime_folder.
std::string temp_folder();

// $XDG_RUNTIME_DIR/orlek, else /tmp/orlek-<uid>; created with mode 0700. Lock files and the
// single-instance socket live here. An existing folder there that is not this user's, is open
// to others or is not a folder at all (a link) is refused, with a line on standard error that
// names it (once per process), and $XDG_CACHE_HOME/orlek/run (else ~/.cache/orlek/run), made
// private, serves instead. Empty when neither can be had.
std::string runtime_folder();

// $ORLEK_REGISTRY, else $XDG_CONFIG_HOME/orlek/registry, else ~/.config/orlek/registry.
std::string registry_folder();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; empty without a home.
std::string data_home();

// True when this user may make and replace files in the folder `path`. Root passes every
// permission check, so for root a folder counts as writable only while its mode lets someone
// write: a folder made read-only on purpose (a system package's, or a test's) stays read-only.
bool is_writable_folder(const std::string& path);

// Makes `path` and every missing folder above it, each new one with mode 0700 (the mode the
// desktop's base folders are made with). True when `path` is a folder afterwards.
bool make_folder_path(const std::string& path);

// Makes `path` (whose parent must exist) a folder only its user may enter (mode 0700), or accepts
// it when it already is one of ours (tightening its mode if needed). Refuses a link, a folder
// of another user and anything that is not a folder.
bool make_private_folder(const std::string& path);

// The folder one entry of a user-dirs.dirs text names, such as XDG_DOCUMENTS_DIR="$HOME/Documents":
// the file is written by xdg-user-dirs-update in a fixed shell-like form, a quoted path that is
// absolute or starts with $HOME (replaced by `home`). Empty when no line gives one.
std::string user_dir_in_text(std::string_view text, std::string_view key, const std::string& home);

// The shell folders of the device by identifier: 5 documents, 36 windows, 7 startup,
// 2 programs, 11 start menu, 38 program files. Empty when there is no such folder here.
std::string special_folder(int folder_id);

}
