#pragma once
// The city database behind the city search: the records of codes.dat, the filter that runs
// when typing has paused, the initial letters of the results for the alphabet ruler, and the
// jump from a letter to the first result that starts with it.

#include "runtime/String.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The cities already in the user's list, as later searches see them: a search after the first
// leaves out every record whose display name a listed city carries. WeatherSettings answers
// this from its city list.
class ListedCities {
public:
    virtual ~ListedCities() = default;
    // True when a city of the list has exactly `name` as its display name (compared as it is,
    // case-sensitive).
    virtual bool lists_city(StringView name) const = 0;
};

class CityDatabase {
public:
    // One record: the city code, then the display name, both views into one block of text the
    // database holds (valid while the database lives).
    using Entry = std::pair<StringView, StringView>;

    // No search result list grows beyond this many rows, and the first load stops reading the
    // file when it has this many matches.
    static constexpr uint32_t max_matches = 38804;
    // The shipped database is about 3 MB; a file beyond this is not read.
    static constexpr uint32_t max_file_bytes = 64u << 20;

    // `listed` must outlive the database. The file is read by the first filter call, not here.
    explicit CityDatabase(const ListedCities& listed, String path = u"%app_path%/codes.dat");

    // Recomputes the matches and the letters for the search text: every record whose name,
    // lower-cased, starts with the lower-cased text, where a character of the name also
    // matches with its accents taken off ("zurich" finds "Zürich"). The first call that finds
    // no records yet reads the file (and logs the time it took); it lists every match. Later
    // calls scan the records in memory and leave out the cities already listed.
    void filter(StringView text);

    const std::vector<Entry>& entries() const { return m_entries; }
    // Indices into entries(), in file order: the rows of the result list.
    const std::vector<uint32_t>& matches() const { return m_matches; }
    // True once a load found codes.dat missing, unreadable, larger than max_file_bytes, or
    // ending before the number of records it gives (what came before the damage is kept).
    bool damaged() const { return m_damaged; }

    // The record shown at a list position; the position must be below matches().size().
    const Entry& match(uint32_t position) const { return m_entries[m_matches[position]]; }

    // The first characters of the matches' names, consecutive repeats collapsed, as texts of
    // one character each. Empty names give no letter.
    const std::vector<String>& letters() const { return m_letters; }

    // The list position of the first match whose name starts with exactly `letter` (one
    // character, case-sensitive), or none.
    std::optional<uint32_t> first_match_with_letter(StringView letter) const;

    // Takes a chosen row out of the results, so that the same city cannot be chosen twice, and
    // brings the letters up to date. A position outside the matches is ignored.
    void remove_match(uint32_t position);

private:
    void load(StringView prefix);
    void rebuild_letters();

    const ListedCities& m_listed;
    String m_path;
    // Every code and name of the file in file order, one after another.
    String m_text;
    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_matches;
    std::vector<String> m_letters;
    bool m_damaged { false };
};
