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

    // `listed` must outlive the database. The file is read by the first filter call, not here,
    // and with it the places' other names from othernames.dat in the same folder (names in
    // other languages: "München", "Londres", "Москва"), when that file is there.
    explicit CityDatabase(const ListedCities& listed, String path = u"%app_path%/codes.dat");

    // Recomputes the matches and the letters for the search text: every record whose name,
    // lower-cased, starts with the lower-cased text, where a character of the name also
    // matches with its accents taken off ("zurich" finds "Zürich"); and every record one of
    // whose other names starts with the text, both lower-cased and without accents ("munch"
    // and "münch" find Munich by "München"). The first call that finds no records yet reads
    // the files (and logs the time it took); later calls scan the records in memory. Every
    // call leaves out the cities already listed.
    void filter(StringView text);

    const std::vector<Entry>& entries() const { return m_entries; }
    // Indices into entries(), in file order: the rows of the result list.
    const std::vector<uint32_t>& matches() const { return m_matches; }
    // True once a load found codes.dat missing, unreadable, larger than max_file_bytes, or
    // ending before the number of records it gives (what came before the damage is kept).
    bool damaged() const { return m_damaged; }

    // The record shown at a list position; the position must be below matches().size().
    const Entry& match(uint32_t position) const { return m_entries[m_matches[position]]; }
    // The other name by which the record at a list position was found, or empty when its own
    // name matched; the position must be below matches().size().
    StringView matched_other_name(uint32_t position) const;
    // How many other names the database holds, for all its records.
    size_t other_name_count() const { return m_other_names.size(); }

    // The initial letters of the matches for the alphabet ruler: each name's first letter or
    // digit folded as the search folds it (case and accents: "Ä", "á" and "A" are "A"), in
    // capitals, each once, in the order of their characters (so each script's letters in their
    // order, the Latin ones first). A name without a letter or digit gives none.
    const std::vector<String>& letters() const { return m_letters; }
    // The folded initial of a name (see letters()), or 0 when it has none.
    static char16_t initial_of(StringView name);

    // The list position of the first match whose folded initial is `letter`, or none.
    std::optional<uint32_t> first_match_with_letter(StringView letter) const;

    // Takes a chosen row out of the results, so that the same city cannot be chosen twice, and
    // brings the letters up to date. A position outside the matches is ignored.
    void remove_match(uint32_t position);

    // Lower case without accents, as other names are compared: "Ü" and "ü" give "u", "М" gives "м".
    static char16_t fold(char16_t unit);

private:
    // One other name: where it lies in m_other_text (as written) and m_other_folded (folded).
    struct OtherName {
        uint32_t start;
        uint32_t length;
    };
    static constexpr uint32_t no_other_name = UINT32_MAX;

    void load(StringView prefix);
    void load_other_names();
    void scan(StringView lowered, StringView folded, bool leave_out_listed);
    // The first other name of entry `index` that starts with `folded`, or no_other_name.
    uint32_t other_name_matching(uint32_t index, StringView folded) const;
    void rebuild_letters();

    const ListedCities& m_listed;
    String m_path;
    // Every code and name of the file in file order, one after another.
    String m_text;
    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_matches;
    // For each match, the other name it was found by, or no_other_name.
    std::vector<uint32_t> m_match_other;
    std::vector<String> m_letters;
    // The other names of entry i are m_other_names[m_other_first[i]] up to
    // m_other_names[m_other_first[i + 1]]; empty when the file gave none.
    String m_other_text;
    String m_other_folded;
    std::vector<OtherName> m_other_names;
    std::vector<uint32_t> m_other_first;
    bool m_damaged { false };
};
