#include "weather/CityDatabase.h"

#include "platform/Locale.h"
#include "runtime/File.h"
#include "runtime/Log.h"
#include "runtime/Stopwatch.h"
#include "weather/CodesReader.h"

#include <algorithm>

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

char16_t CityDatabase::fold(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
    // The Cyrillic capitals: А to Я lie 0x20 below their small letters, Ѐ to Џ 0x50.
    if (unit >= 0x0410 && unit <= 0x042F)
        return static_cast<char16_t>(unit + 0x20);
    if (unit >= 0x0400 && unit <= 0x040F)
        return static_cast<char16_t>(unit + 0x50);
    if (unit >= 0x0430 && unit <= 0x045F)
        return unit;
    return platform::to_lower_without_accent(unit);
}

void CityDatabase::filter(StringView text)
{
    m_matches.clear();
    m_match_other.clear();
    String prefix = lower_case(text);
    String folded(text);
    for (char16_t& unit : folded)
        unit = fold(unit);
    if (m_entries.empty()) {
        load(prefix);
        load_other_names();
        // The load matched the records' own names while it read them; a first search with a
        // text looks at the other names too.
        if (!prefix.empty() && !m_other_names.empty()) {
            m_matches.clear();
            scan(prefix, folded, false);
        }
        m_match_other.resize(m_matches.size(), no_other_name);
    } else {
        scan(prefix, folded, true);
    }
    rebuild_letters();
}

void CityDatabase::scan(StringView lowered, StringView folded, bool leave_out_listed)
{
    m_match_other.clear();
    const bool others = !folded.empty() && !m_other_names.empty();
    for (uint32_t i = 0; i < m_entries.size() && m_matches.size() < max_matches; ++i) {
        const StringView name = m_entries[i].second;
        uint32_t other = no_other_name;
        if (!starts_with_lowered(name, lowered)) {
            if (!others)
                continue;
            other = other_name_matching(i, folded);
            if (other == no_other_name)
                continue;
        }
        if (leave_out_listed && m_listed.lists_city(name))
            continue;
        m_matches.push_back(i);
        m_match_other.push_back(other);
    }
}

uint32_t CityDatabase::other_name_matching(uint32_t index, StringView folded) const
{
    if (index + 1 >= m_other_first.size())
        return no_other_name;
    const char16_t* names = m_other_folded.data();
    for (uint32_t k = m_other_first[index]; k < m_other_first[index + 1]; ++k) {
        const OtherName& other = m_other_names[k];
        // Most names differ in their first letter.
        if (other.length < folded.size() || names[other.start] != folded[0])
            continue;
        if (StringView(names + other.start, folded.size()) == folded)
            return k;
    }
    return no_other_name;
}

StringView CityDatabase::matched_other_name(uint32_t position) const
{
    if (position >= m_match_other.size() || m_match_other[position] == no_other_name)
        return {};
    const OtherName& other = m_other_names[m_match_other[position]];
    return StringView(m_other_text.data() + other.start, other.length);
}

// othernames.dat: a record count, then per record a city code, the number of its names in one
// byte and the names, in the strings of codes.dat and in the order of its records. A record
// whose code is not found further on in the loaded records ends the reading: the file was not
// made with this codes.dat, and a city never gets another city's names.
void CityDatabase::load_other_names()
{
    m_other_text.clear();
    m_other_folded.clear();
    m_other_names.clear();
    m_other_first.assign(m_entries.size() + 1, 0);
    size_t slash = m_path.find_last_of(u'/');
    String path = (slash == String::npos ? String() : m_path.substr(0, slash + 1)) + u"othernames.dat";
    File file(path, File::Read);
    if (!file.is_open() || m_entries.empty())
        return;
    CodesReader reader(file);
    m_other_text.reserve(file.size() / 2);
    int32_t count = 0;
    reader.read_integer(4, count);
    String code;
    uint32_t next = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t names = 0;
        if (!reader.read_string(code) || !reader.read_integer(1, names))
            break;
        uint32_t entry = next;
        while (entry < m_entries.size() && m_entries[entry].first != StringView(code))
            ++entry;
        if (entry == m_entries.size()) {
            get_log() << "CityDatabase: " << code << " of othernames.dat is not in codes.dat; no more other names\n";
            break;
        }
        for (; next <= entry; ++next)
            m_other_first[next] = static_cast<uint32_t>(m_other_names.size());
        bool damaged = false;
        for (int32_t k = 0; k < (names & 0xFF) && !damaged; ++k) {
            const size_t start = m_other_text.size();
            const int64_t length = reader.append_string(m_other_text);
            damaged = length < 0;
            if (!damaged)
                m_other_names.push_back({ static_cast<uint32_t>(start), static_cast<uint32_t>(length) });
        }
        if (damaged)
            break;
    }
    for (; next <= m_entries.size(); ++next)
        m_other_first[next] = static_cast<uint32_t>(m_other_names.size());
    m_other_folded = m_other_text;
    for (char16_t& unit : m_other_folded)
        unit = fold(unit);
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
        // The cities already listed are left out from the first search on, as from every
        // later one: a city chosen twice would be listed twice.
        bool matches = starts_with_lowered(entry.second, prefix) && !m_listed.lists_city(entry.second);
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

char16_t CityDatabase::initial_of(StringView name)
{
    for (char16_t unit : name) {
        if (!platform::is_letter_or_digit(unit))
            continue;
        if (unit < 0x80)
            return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
        return platform::to_upper(platform::to_lower_without_accent(unit));
    }
    return 0;
}

void CityDatabase::rebuild_letters()
{
    m_letters.clear();
    // The records are sorted by name, so most initials repeat the one before: only a change
    // looks the letter up in what was collected.
    std::vector<char16_t> initials;
    char16_t last = 0;
    for (uint32_t index : m_matches) {
        const char16_t initial = initial_of(m_entries[index].second);
        if (initial == 0 || initial == last)
            continue;
        last = initial;
        if (std::find(initials.begin(), initials.end(), initial) == initials.end())
            initials.push_back(initial);
    }
    std::sort(initials.begin(), initials.end());
    for (char16_t initial : initials)
        m_letters.push_back(String(1, initial));
}

std::optional<uint32_t> CityDatabase::first_match_with_letter(StringView letter) const
{
    if (letter.size() != 1)
        return std::nullopt;
    for (uint32_t position = 0; position < m_matches.size(); ++position) {
        if (initial_of(m_entries[m_matches[position]].second) == letter[0])
            return position;
    }
    return std::nullopt;
}

void CityDatabase::remove_match(uint32_t position)
{
    if (position >= m_matches.size())
        return;
    m_matches.erase(m_matches.begin() + position);
    if (position < m_match_other.size())
        m_match_other.erase(m_match_other.begin() + position);
    rebuild_letters();
}
