#include "weather/CityDatabase.h"

#include "platform/Locale.h"
#include "runtime/File.h"
#include "runtime/Log.h"
#include "runtime/Stopwatch.h"
#include "weather/CodesReader.h"

namespace {

// The system's lower-casing, with ASCII (most of the names) answered on the spot; the result is
// the same, only the call into the locale library is saved.
inline char16_t lower_unit(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
    return platform::to_lower(unit);
}

String lower_case(StringView text)
{
    String lower(text);
    for (char16_t& unit : lower)
        unit = lower_unit(unit);
    return lower;
}

// Compares only as many characters as the prefix has, so a scan lower-cases two characters of
// a name for a two-letter search, not the whole name. A character of the name also matches
// without its accents, so that "sao paulo" typed on a keyboard without them finds
// "São Paulo"; ASCII characters carry none, so they cost no second look.
bool starts_with_lowered(StringView name, StringView lowered_prefix)
{
    if (name.size() < lowered_prefix.size())
        return false;
    for (size_t i = 0; i < lowered_prefix.size(); ++i) {
        const char16_t unit = name[i];
        if (lower_unit(unit) == lowered_prefix[i])
            continue;
        if (unit < 0x80 || platform::to_lower_without_accent(unit) != lowered_prefix[i])
            return false;
    }
    return true;
}

}

CityDatabase::CityDatabase(const ListedCities& listed, String path)
    : m_listed(listed)
    , m_path(std::move(path))
{
    m_entries.reserve(max_matches);
    m_matches.reserve(max_matches);
}

void CityDatabase::filter(StringView text)
{
    m_matches.clear();
    String prefix = lower_case(text);
    if (m_entries.empty()) {
        load(prefix);
    } else {
        for (uint32_t i = 0; i < m_entries.size() && m_matches.size() < max_matches; ++i) {
            const StringView name = m_entries[i].second;
            if (starts_with_lowered(name, prefix) && !m_listed.lists_city(name))
                m_matches.push_back(i);
        }
    }
    rebuild_letters();
}

// Reads the records until the count the file gives, the first read that fails (a damaged
// file keeps what came before the damage), or the cap on the matches.
void CityDatabase::load(StringView prefix)
{
    m_damaged = false;
    File file(m_path, File::Read);
    Stopwatch stopwatch;
    if (!file.is_open() || file.size() > max_file_bytes) {
        // Read as if empty: a missing database is a broken install as much as a damaged one.
        m_damaged = true;
        get_log() << "CityDatabase: " << m_path << " is missing, not a file or too large\n";
    }
    CodesReader reader(file);
    // The text of a file takes two bytes a character, so the block is sized once from the file
    // and only grows if the file does while it is read.
    if (!m_damaged)
        m_text.reserve(file.size() / 2);
    int32_t count = 0;
    if (!m_damaged && (!reader.read_integer(4, count) || count < 0))
        m_damaged = true;
    for (int32_t i = 0; i < count; ++i) {
        const size_t start = m_text.size();
        const int64_t code = reader.append_string(m_text);
        const int64_t name = code < 0 ? -1 : reader.append_string(m_text);
        if (name < 0) {
            m_text.resize(start);
            m_damaged = true;
            break;
        }
        const char16_t* base = m_text.data() + start;
        Entry entry { StringView(base, size_t(code)), StringView(base + code, size_t(name)) };
        bool matches = starts_with_lowered(entry.second, prefix);
        m_entries.push_back(entry);
        if (matches) {
            m_matches.push_back(static_cast<uint32_t>(i));
            if (m_matches.size() == max_matches)
                break;
        }
    }
    // Had the block moved, the views are laid on it again: the records sit in it one after
    // another, so their lengths are enough.
    if (!m_entries.empty() && m_entries.front().first.data() != m_text.data()) {
        const char16_t* at = m_text.data();
        for (Entry& entry : m_entries) {
            entry.first = StringView(at, entry.first.size());
            at += entry.first.size();
            entry.second = StringView(at, entry.second.size());
            at += entry.second.size();
        }
    }
    if (m_damaged)
        get_log() << "CityDatabase: " << m_path << " is damaged after " << static_cast<int32_t>(m_entries.size()) << " records\n";
    get_log() << "Filtered " << static_cast<int32_t>(m_matches.size()) << " for " << stopwatch.elapsed()
              << " seconds." << "\n";
}

void CityDatabase::rebuild_letters()
{
    m_letters.clear();
    for (uint32_t index : m_matches) {
        const StringView name = m_entries[index].second;
        if (name.empty())
            continue;
        if (m_letters.empty() || m_letters.back()[0] != name[0])
            m_letters.push_back(String(1, name[0]));
    }
}

std::optional<uint32_t> CityDatabase::first_match_with_letter(StringView letter) const
{
    for (uint32_t position = 0; position < m_matches.size(); ++position) {
        const StringView name = m_entries[m_matches[position]].second;
        if (!name.empty() && name.substr(0, 1) == letter)
            return position;
    }
    return std::nullopt;
}

void CityDatabase::remove_match(uint32_t position)
{
    if (position >= m_matches.size())
        return;
    m_matches.erase(m_matches.begin() + position);
    rebuild_letters();
}
