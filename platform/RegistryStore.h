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

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace platform {

// A value as the device stores it: a type number and its bytes. Texts are UTF-16 little-endian
// with their terminating NUL; a DWORD is 4 little-endian bytes.
struct RegistryValue {
    static constexpr uint32_t None = 0;
    static constexpr uint32_t Text = 1;         // REG_SZ
    static constexpr uint32_t ExpandText = 2;   // REG_EXPAND_SZ
    static constexpr uint32_t Binary = 3;       // REG_BINARY
    static constexpr uint32_t Dword = 4;        // REG_DWORD
    static constexpr uint32_t MultiText = 7;    // REG_MULTI_SZ

    uint32_t type { None };
    std::vector<uint8_t> data;

    // A REG_SZ of the units and their terminating NUL, and a REG_DWORD of the number.
    static RegistryValue text(std::u16string_view units);
    static RegistryValue dword(uint32_t number);
    // The number of a REG_DWORD of exactly 4 bytes; nothing for any other value.
    std::optional<uint32_t> dword_number() const;

    bool operator==(const RegistryValue&) const = default;
};

// The contents of one registry file. Key paths are full paths as written between the brackets
// ("HKEY_CURRENT_USER\Software\ORLEK"); keys and value names match without regard to case, as
// on the device. The empty value name is the key's default value (written "@").
class RegistryFile {
public:
    static RegistryFile parse(std::string_view text);
    std::string to_text() const;

    bool has_key(std::string_view key) const;
    const RegistryValue* find(std::string_view key, std::string_view name) const;
    // Creates the key when needed. False (and nothing changed) when the key or the name cannot
    // be written in the format: an empty key, a line break or other control character.
    bool set(std::string_view key, std::string_view name, const RegistryValue& value);
    bool create_key(std::string_view key);
    // True when the value was there.
    bool erase(std::string_view key, std::string_view name);

    // Lines that did not parse and are carried along as they are.
    size_t kept_line_count() const;

private:
    struct Entry {
        bool is_value { false };
        std::string name;        // the value name as written
        std::string folded_name; // for matching
        RegistryValue value;
        std::string raw;         // an unparsed line (or several joined by continuations)
    };
    struct Section {
        std::string path;
        std::vector<Entry> entries;
    };

    Section* find_section(std::string_view key);
    const Section* find_section(std::string_view key) const;
    Section& add_section(std::string_view key);
    void add_value(Section& section, std::string_view name, const RegistryValue& value);

    std::vector<std::string> m_preamble; // unparsed lines before the first key
    std::vector<Section> m_sections;
    std::unordered_map<std::string, size_t> m_index; // folded key path -> section
};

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

// Conversions used at the edge between the UTF-16 values and the UTF-8 file. Strict: a lone
// surrogate or malformed UTF-8 gives nothing.
std::optional<std::string> utf16le_to_utf8(const uint8_t* bytes, size_t unit_count);
std::optional<std::u16string> utf8_to_utf16(std::string_view utf8);

}
