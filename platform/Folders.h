#pragma once
// Where things live on this machine. All paths are UTF-8 and carry no trailing '/'.

#include <optional>
#include <string>

namespace platform {

// The running executable's full path (/proc/self/exe).
std::string module_file_name();

// $TMPDIR, else /tmp/orlek-<uid> (created with mode 0700 and checked to be ours, not a link).
std::string temp_folder();

// $XDG_RUNTIME_DIR/orlek, else /tmp/orlek-<uid>; created with mode 0700. Lock files and the
// single-instance socket live here.
std::string runtime_folder();

// $ORLEK_REGISTRY, else $XDG_CONFIG_HOME/orlek/registry, else ~/.config/orlek/registry.
std::string registry_folder();

// Makes `path` (whose parent must exist) a folder only its user may enter (mode 0700), or accepts
// it when it already is one of ours (tightening its mode if needed). Refuses a link, a folder
// of another user and anything that is not a folder.
bool make_private_folder(const std::string& path);

// The shell folders of the device by identifier: 5 documents, 36 windows, 7 startup,
// 2 programs, 11 start menu, 38 program files. Empty when there is no such folder here.
std::string special_folder(int folder_id);

}
