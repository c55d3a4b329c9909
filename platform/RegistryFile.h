#pragma once
// One registry file in the REGEDIT4 export format, parsed and written back (platform/
// RegistryStore.h tells the format and how the files are shared): the values as the device
// stores them, the parser that keeps every line it cannot read in its place, and the writer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// Conversions used at the edge between the UTF-16 values and the UTF-8 file. Strict: a lone
// surrogate or malformed UTF-8 gives nothing.
std::optional<std::string> utf16le_to_utf8(const uint8_t* bytes, size_t unit_count);
std::optional<std::u16string> utf8_to_utf16(std::string_view utf8);

// Whether a key path may be written: no control characters, no empty component, no leading
// "-" (the format's deletion mark) or backslash, no trailing backslash.
bool is_writable_key(std::string_view key);
// Whether the text holds a control character (below 0x20, or DEL).
bool has_control_character(std::string_view text);

}
