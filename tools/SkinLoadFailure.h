#pragma once
// The skin viewers' one line for a skin that did not load. What the viewer can see itself (a
// file that cannot be opened, a file that is no compiled skin) it says; the skin loader keeps
// quiet about those. Anything else (a damaged skin, a picture that failed) the loader has put
// into the log, and the line names the log file and, while it is off, how to switch it on.

#include "runtime/Log.h"
#include "runtime/Paths.h"
#include "skin/SkinFormat.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string skin_load_failure(const std::string& skin)
{
    std::ifstream file(skin, std::ios::binary);
    if (!file)
        return skin + ": cannot be opened: " + std::strerror(errno);
    std::vector<uint8_t> start(128);
    file.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<size_t>(file.gcount()));
    if (!has_skin_magic(start.data(), start.size()))
        return skin + ": not a compiled skin (skinc makes one from a skin source)";
    std::string log = to_utf8(temp_path(u"%app_name%.txt"));
    get_log(); // reads the switch again
    if (log_enabled())
        return skin + ": not a skin that loads; the log " + log + " says why";
    return skin + ": not a skin that loads; with the log on (" + to_utf8(user_command(u"reg"))
        + " set 'HKEY_CURRENT_USER\\Software\\ORLEK' Log dword 1) " + log + " says why";
}
