#pragma once
// The registry of the device, kept as text files in the REGEDIT4 export format: one file per
// root (HKEY_CURRENT_USER.reg, HKEY_LOCAL_MACHINE.reg, ...) in the registry folder, UTF-8, so a
// user can read and edit it by hand.
//
//     REGEDIT4
//
//     [HKEY_CURRENT_USER\Software\ORLEK]
//     "Log"=dword:00000001
//
//     [HKEY_CURRENT_USER\Software\ORLEK\Weather]
//     "Top"="UKXX0085"
//     "Path"=hex(2):25,00,00,00
//     @="the key's default value"
//
// Several processes share the files. Every change is a read-modify-write of the whole file under
// an flock on "<root>.reg.lock" beside it, written to a temporary file and renamed over the old
// one, so two processes changing different values never lose each other's change and a reader
// never sees half a file. A reader parses the file again only when its identity (device, inode,
// size, modification time) changed, so an unchanged registry costs one stat per query.
//
// A damaged file is read as far as it goes: every line that parses counts, every other line is
// kept word for word in its place and written back unchanged by later changes, so neither a hand
// edit with a typo nor a value this code does not understand is ever lost.

#include "platform/RegistryFile.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace platform {

// The shared file of one root. Thread-safe; one object per root per process (for_root).
class RegistryStore {
public:
    static RegistryStore& for_root(std::string_view root_name);

    // `sub_key` is the path below the root ("Software\ORLEK"), empty for the root itself.
    std::optional<RegistryValue> query(std::string_view sub_key, std::string_view name);
    bool set(std::string_view sub_key, std::string_view name, const RegistryValue& value);
    // True when the value existed and is gone.
    bool erase(std::string_view sub_key, std::string_view name);
    // Makes the key exist in the file (a write).
    bool create_key(std::string_view sub_key);

    // <registry folder>/<root>.reg
    std::string file_path() const;

    // How many times this process parsed the file (the cost a benchmark or test can look at).
    uint64_t parse_count() const;

private:
    explicit RegistryStore(std::string root_name);

    struct Identity {
        bool exists { false };
        dev_t device { 0 };
        ino_t inode { 0 };
        off_t size { 0 };
        int64_t mtime_ns { 0 };
        bool operator==(const Identity&) const = default;
    };

    std::optional<std::string> full_key(std::string_view sub_key) const;
    void refresh();
    template<typename Change>
    bool modify(Change change);

    std::string m_root;
    mutable std::mutex m_lock;
    std::string m_cached_path;
    std::optional<Identity> m_identity;
    // A file changed within the clock granularity of its time stamp could change again with the
    // same identity (the freed inode reused, same size, same stamp); it is read again until its
    // stamp is safely in the past.
    bool m_racy { false };
    RegistryFile m_file;
    uint64_t m_parse_count { 0 };
};

}
