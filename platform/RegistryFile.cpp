/*
 * Parses registry export text into sections of entries, lets callers look up and edit values, and
 * writes the text back. The parser turns each logical line into either a value or a kept raw line,
 * so what it cannot read survives a rewrite in its place. Lookups and edits go through m_index,
 * which maps a folded key to its position in m_sections, and compare folded value names, so letter
 * case does not matter. The writer picks for each value a form that the parser reads back to the
 * same type and bytes.
 */
#include "platform/RegistryFile.h"

// Sections: text conversions and case folding, the parser, the writer, the edits of a parsed
// file.

#include "platform/FileSystem.h"
#include "platform/Folders.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unicode/ucasemap.h>
#include <unicode/ustring.h>
#include <unistd.h>

namespace platform {

// Text conversions and case folding

std::optional<std::string> utf16le_to_utf8(const uint8_t* bytes, size_t unit_count)
{
    std::u16string units(unit_count, u'\0');
    // The low byte comes first, so 41 00 gives U+0041. `bytes` must hold two bytes for each unit.
    for (size_t i = 0; i < unit_count; ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // This call has no room to write and only measures: ICU reports an overflow and sets `length`.
    // Unpaired surrogates are a real error and give nullopt.
    u_strToUTF8(nullptr, 0, &length, reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    std::string out(static_cast<size_t>(length), '\0');
    // ICU functions return at once when the status already holds an error, so the overflow from
    // measuring must be cleared before the second call.
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, &length, reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return std::nullopt;
    return out;
}

std::optional<std::u16string> utf8_to_utf16(std::string_view utf8)
{
    // Measured first and converted second, as in utf16le_to_utf8. Malformed UTF-8 gives nullopt.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    std::u16string out(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), length, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return std::nullopt;
    return out;
}

// Values

RegistryValue RegistryValue::text(std::u16string_view units)
{
    // The stored bytes are little-endian UTF-16 with a terminating zero unit, so "A" becomes 41 00
    // 00 00 and an empty text becomes 00 00.
    RegistryValue value { Text, {} };
    value.data.reserve(units.size() * 2 + 2);
    for (char16_t unit : units) {
        value.data.push_back(static_cast<uint8_t>(unit & 0xFF));
        value.data.push_back(static_cast<uint8_t>(unit >> 8));
    }
    value.data.push_back(0);
    value.data.push_back(0);
    return value;
}

RegistryValue RegistryValue::dword(uint32_t number)
{
    // The low byte is stored first: 0x12345678 becomes 78 56 34 12, and dword_number puts it
    // together again in that order.
    return { Dword, { static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number >> 16),
                        static_cast<uint8_t>(number >> 24) } };
}

std::optional<uint32_t> RegistryValue::dword_number() const
{
    // The type alone is not enough, because a hex(n) line can give this type any number of bytes.
    if (type != Dword || data.size() != 4)
        return std::nullopt;
    return static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) | (static_cast<uint32_t>(data[2]) << 16)
        | (static_cast<uint32_t>(data[3]) << 24);
}

namespace {

// The form in which names are compared. ASCII names, nearly all of them, are folded by hand;
// others through ICU's full case folding.
std::string fold(std::string_view text)
{
    // One pass lowers the ASCII letters and stops at the first byte beyond ASCII.
    std::string folded(text);
    bool ascii = true;
    for (char& c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    if (ascii)
        return folded;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> map(ucasemap_open(nullptr, 0, &status), ucasemap_close);
    // Without a folded form the name is compared by its exact bytes, so it still matches itself
    // but no other spelling.
    if (U_FAILURE(status))
        return std::string(text);
    // Folding can make a text longer, so the buffer has room to spare and is cut to the real
    // length afterwards. The partly lowered copy from the loop above is discarded, and ICU starts
    // again from `text`.
    folded.assign(text.size() * 3 + 4, '\0');
    int32_t length = ucasemap_utf8FoldCase(map.get(), folded.data(), static_cast<int32_t>(folded.size()), text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return std::string(text);
    folded.resize(static_cast<size_t>(length));
    return folded;
}


std::string_view trim(std::string_view text)
{
    // Newlines are not trimmed; the parser has already split the text at them.
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The parser

// Reads a quoted text at the start of `text` (which begins with '"'). \\ and \" are the only
// escapes; any other backslash is taken literally, as regedit does. Returns the text and moves
// `text` past the closing quote.
std::optional<std::string> read_quoted(std::string_view& text)
{
    std::string out;
    // Starts behind the opening quote, which the caller has checked. If the closing quote is
    // missing, the result is nullopt and `text` has not moved. This happens with "C:\" too, where
    // the last two characters are read as an escaped quote.
    size_t i = 1;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            text.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            out.push_back(text[i + 1]);
            i += 2;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return std::nullopt;
}

std::optional<uint32_t> read_hex_number(std::string_view text, size_t max_digits)
{
    // The digit limit is what prevents overflow: callers pass at most 8, which fills 32 bits
    // exactly, or 2 for one byte. "1F" gives 1 * 16 + 15 = 31.
    if (text.empty() || text.size() > max_digits)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        int digit = hex_digit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// "xx,xx,..." with optional blanks around each byte; empty means no bytes.
std::optional<std::vector<uint8_t>> read_hex_bytes(std::string_view text)
{
    std::vector<uint8_t> bytes;
    text = trim(text);
    if (text.empty())
        return bytes;
    for (;;) {
        size_t comma = text.find(',');
        std::string_view item = trim(text.substr(0, comma));
        // An empty item is no number, so "01,,02" and a trailing comma as in "01," make the whole
        // list fail.
        std::optional<uint32_t> byte = read_hex_number(item, 2);
        if (!byte)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(*byte));
        if (comma == std::string_view::npos)
            return bytes;
        text.remove_prefix(comma + 1);
    }
}

// The data after "=": "text", dword:xxxxxxxx, hex:.., hex(n):..
std::optional<RegistryValue> read_data(std::string_view text)
{
    RegistryValue value;
    if (!text.empty() && text.front() == '"') {
        std::optional<std::string> utf8 = read_quoted(text);
        // Anything but blanks behind the closing quote makes the line unparsed, so it is kept as
        // it stands and the extra text is not lost.
        if (!utf8 || !trim(text).empty())
            return std::nullopt;
        std::optional<std::u16string> units = utf8_to_utf16(*utf8);
        // Malformed UTF-8 stays an unparsed line rather than turn into replacement characters
        // that a later write would make permanent.
        if (!units)
            return std::nullopt;
        return RegistryValue::text(*units);
    }
    if (text.substr(0, 6) == "dword:") {
        std::optional<uint32_t> number = read_hex_number(trim(text.substr(6)), 8);
        if (!number)
            return std::nullopt;
        return RegistryValue::dword(*number);
    }
    if (text.substr(0, 4) == "hex:") {
        value.type = RegistryValue::Binary;
        text.remove_prefix(4);
    } else if (text.substr(0, 4) == "hex(") {
        // In "hex(7):01" the bracket closes at index 5, so the type is the single character at
        // index 4 and the bytes start at index 7. The type is read as a hexadecimal number,
        // matching the %x in data_text.
        size_t close = text.find(')');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        std::optional<uint32_t> type = read_hex_number(text.substr(4, close - 4), 8);
        if (!type)
            return std::nullopt;
        value.type = *type;
        text.remove_prefix(close + 2);
    } else {
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> bytes = read_hex_bytes(text);
    if (!bytes)
        return std::nullopt;
    value.data = std::move(*bytes);
    return value;
}

struct ParsedValue {
    std::string name;
    RegistryValue value;
};

std::optional<ParsedValue> read_value_line(std::string_view line)
{
    ParsedValue parsed;
    // "@" leaves the name empty, which stands for the key's default value. A quoted empty name
    // gives the same, and the writer turns both into "@". The caller must not pass an empty line,
    // as front() needs a character.
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else if (line.front() == '"') {
        std::optional<std::string> name = read_quoted(line);
        // Such a name stays a raw line, which keeps the parser in step with RegistryFile::set,
        // where it is refused too.
        if (!name || has_control_character(*name))
            return std::nullopt;
        parsed.name = std::move(*name);
    } else {
        return std::nullopt;
    }
    line = trim(line);
    if (line.empty() || line.front() != '=')
        return std::nullopt;
    std::optional<RegistryValue> value = read_data(trim(line.substr(1)));
    if (!value)
        return std::nullopt;
    parsed.value = std::move(*value);
    return parsed;
}

// The writer

std::string quote(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        // The exact reverse of read_quoted: C:\x is written as "C:\\x" and read back unchanged.
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// A REG_SZ that the quoted form can carry exactly: whole units, one NUL at the end and none
// before it, no line breaks or other control characters, and valid UTF-16.
std::optional<std::string> plain_text(const RegistryValue& value)
{
    const std::vector<uint8_t>& data = value.data;
    if (data.size() < 2 || data.size() % 2 != 0 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0)
        return std::nullopt;
    // The final zero unit is left out: 4 bytes hold 1 unit of text, and 2 bytes hold an empty
    // text.
    size_t units = data.size() / 2 - 1;
    for (size_t i = 0; i < units; ++i) {
        uint16_t unit = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        if (unit < 0x20 || unit == 0x7F)
            return std::nullopt;
    }
    return utf16le_to_utf8(data.data(), units);
}

std::string data_text(const RegistryValue& value)
{
    char buffer[32];
    // The readable forms are tried first and the hex form takes everything else. A text with a
    // line break or without its terminator, or a dword that is not 4 bytes long, is written as
    // hex(n) so that its type and bytes survive.
    if (value.type == RegistryValue::Text) {
        if (std::optional<std::string> text = plain_text(value))
            return quote(*text);
    }
    if (std::optional<uint32_t> number = value.dword_number()) {
        snprintf(buffer, sizeof buffer, "dword:%08x", *number);
        return buffer;
    }
    std::string out;
    if (value.type == RegistryValue::Binary) {
        out = "hex:";
    } else {
        snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
        out = buffer;
    }
    // A value without data writes nothing after the colon, which read_hex_bytes reads back as no
    // bytes.
    for (size_t i = 0; i < value.data.size(); ++i) {
        snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : ",%02x", value.data[i]);
        out += buffer;
    }
    return out;
}

// A kept line that ends in a backslash would continue into the line written after it; a blank
// line after it stops that.
bool ends_in_continuation(std::string_view raw)
{
    // Blanks are trimmed first because the parser also trims a line before it looks for the
    // backslash.
    std::string_view trimmed = trim(raw);
    return !trimmed.empty() && trimmed.back() == '\\';
}


}

bool has_control_character(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool is_writable_key(std::string_view key)
{
    // A key that starts with '-' would be read back as a deletion header, and a control character
    // such as a newline would break the header line.
    if (key.empty() || has_control_character(key) || key.front() == '-' || key.front() == '\\' || key.back() == '\\')
        return false;
    // Empty components ("a\\b") are refused like the device refuses them.
    return key.find("\\\\") == std::string_view::npos;
}

// The edits of a parsed file

RegistryFile RegistryFile::parse(std::string_view text)
{
    RegistryFile file;
    // A UTF-8 byte order mark would otherwise stick to the first line and keep it from being
    // recognised. It is not written back.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        // A last line without a newline is kept as well, while a newline at the very end adds no
        // empty line.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }

    Section* section = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = trim(lines[i]);
        // Blank lines and the two known headings are dropped, since to_text writes its own heading
        // and spacing.
        if (line.empty() || line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00")
            continue;
        if (line.front() == '[') {
            // The path runs to the last character of the line, so a ']' inside a key name is
            // allowed. A header that is not closed gives an empty path, which is_writable_key
            // refuses.
            std::string_view path = line.back() == ']' ? line.substr(1, line.size() - 2) : std::string_view();
            if (is_writable_key(path)) {
                // The pointer is fetched anew for each header, so growth of m_sections between
                // headers cannot leave it stale.
                section = &file.add_section(path);
                continue;
            }
            // A header that names no key (or deletes one, "[-...]") is kept, and so are the
            // lines under it, in the section before it.
        }

        // Hex data may go on over several lines, each but the last ending in a backslash. A
        // blank line ends it all the same, which lets the writer keep a damaged line that ends
        // in a backslash from swallowing the line after it.
        std::string logical(line);
        // `logical` is the trimmed and joined text to parse, while `raw` keeps the lines with
        // their blanks and breaks in case parsing fails. The lines "hex:01,\" and "  02" join to
        // "hex:01,02".
        std::string raw(lines[i]);
        while (!logical.empty() && logical.back() == '\\' && logical.front() != '[' && i + 1 < lines.size()
            && !trim(lines[i + 1]).empty()) {
            logical.pop_back();
            logical += trim(lines[++i]);
            raw += "\n";
            raw += lines[i];
        }

        std::optional<ParsedValue> parsed = logical.empty() ? std::nullopt : read_value_line(logical);
        // A value above the first header belongs to no key, so it goes to the preamble as raw text
        // even though it parsed.
        if (parsed && section) {
            file.add_value(*section, parsed->name, parsed->value);
            continue;
        }
        if (section) {
            Entry entry;
            entry.raw = std::move(raw);
            section->entries.push_back(std::move(entry));
        } else {
            file.m_preamble.push_back(std::move(raw));
        }
    }
    return file;
}

std::string RegistryFile::to_text() const
{
    std::string out = "REGEDIT4\n";
    for (const std::string& line : m_preamble) {
        out += line + "\n";
        // The added blank line is dropped by the next parse, so repeated rewrites do not pile up
        // blank lines.
        if (ends_in_continuation(line))
            out += "\n";
    }
    for (const Section& section : m_sections) {
        out += "\n[" + section.path + "]\n";
        // Values and kept lines are written in their stored order, so a comment stays next to the
        // value it stood by.
        for (const Entry& entry : section.entries) {
            if (!entry.is_value) {
                out += entry.raw + "\n";
                if (ends_in_continuation(entry.raw))
                    out += "\n";
                continue;
            }
            out += entry.name.empty() ? std::string("@") : quote(entry.name);
            out += "=" + data_text(entry.value) + "\n";
        }
    }
    return out;
}

RegistryFile::Section* RegistryFile::find_section(std::string_view key)
{
    // Both overloads fold the key the way add_section does when it stores it; any difference would
    // make existing keys impossible to find.
    auto found = m_index.find(fold(key));
    return found == m_index.end() ? nullptr : &m_sections[found->second];
}

const RegistryFile::Section* RegistryFile::find_section(std::string_view key) const
{
    auto found = m_index.find(fold(key));
    return found == m_index.end() ? nullptr : &m_sections[found->second];
}

RegistryFile::Section& RegistryFile::add_section(std::string_view key)
{
    // A key written twice is one key; its second part joins the first.
    if (Section* existing = find_section(key))
        return *existing;
    // The size before the push is the position of the new section, so the index entry has to be
    // made first. Positions stay right because sections are only appended. The spelling of the
    // first mention is the one that gets written.
    m_index.emplace(fold(key), m_sections.size());
    m_sections.push_back({ std::string(key), {} });
    return m_sections.back();
}

void RegistryFile::add_value(Section& section, std::string_view name, const RegistryValue& value)
{
    std::string folded = fold(name);
    for (Entry& entry : section.entries) {
        // Only the data is replaced. The entry keeps its place and the spelling of its first name,
        // and folded names stay unique within a section.
        if (entry.is_value && entry.folded_name == folded) {
            // The later of two lines for one value wins, as when the file is imported.
            entry.value = value;
            return;
        }
    }
    Entry entry;
    entry.is_value = true;
    entry.name = std::string(name);
    entry.folded_name = std::move(folded);
    entry.value = value;
    section.entries.push_back(std::move(entry));
}

bool RegistryFile::has_key(std::string_view key) const
{
    return find_section(key) != nullptr;
}

const RegistryValue* RegistryFile::find(std::string_view key, std::string_view name) const
{
    const Section* section = find_section(key);
    if (!section)
        return nullptr;
    std::string folded = fold(name);
    // The is_value test is needed because kept lines have an empty folded_name, which would match
    // a search for the default value. The returned pointer leads into the stored entry and dangles
    // once that value is erased.
    for (const Entry& entry : section->entries)
        if (entry.is_value && entry.folded_name == folded)
            return &entry.value;
    return nullptr;
}

bool RegistryFile::set(std::string_view key, std::string_view name, const RegistryValue& value)
{
    // Both checks come before add_section, so a refused call leaves no new empty key behind. An
    // accepted one creates a missing key.
    if (!is_writable_key(key) || has_control_character(name))
        return false;
    add_value(add_section(key), name, value);
    return true;
}

bool RegistryFile::create_key(std::string_view key)
{
    if (!is_writable_key(key))
        return false;
    add_section(key);
    return true;
}

bool RegistryFile::erase(std::string_view key, std::string_view name)
{
    Section* section = find_section(key);
    if (!section)
        return false;
    std::string folded = fold(name);
    for (auto entry = section->entries.begin(); entry != section->entries.end(); ++entry) {
        if (entry->is_value && entry->folded_name == folded) {
            // Returning right away avoids using the iterator after the erase, and one match is
            // enough since names are unique. The section stays, even when it is now empty.
            section->entries.erase(entry);
            return true;
        }
    }
    return false;
}

size_t RegistryFile::kept_line_count() const
{
    // A damaged value that ran over several lines was joined into one entry and counts once.
    size_t count = m_preamble.size();
    for (const Section& section : m_sections)
        for (const Entry& entry : section.entries)
            count += entry.is_value ? 0 : 1;
    return count;
}

}
