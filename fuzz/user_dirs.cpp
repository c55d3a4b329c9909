// Any bytes as a user-dirs.dirs: the folder read for a key is empty, or an absolute path
// without the file's quotes, line ends or a trailing slash.

#include "platform/Folders.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* key : { "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR", "X", "" }) {
        for (const char* home : { "/home/fuzz", "" }) {
            std::string folder = platform::user_dir_in_text(text, key, home);
            if (folder.empty())
                continue;
            if (folder.front() != '/' || folder.find_first_of("\"\n") != std::string::npos)
                std::abort();
            if (folder.size() > 1 && folder.back() == '/')
                std::abort();
            if (folder.size() > size + 10)
                std::abort();
        }
    }
    return 0;
}
