#pragma once
// The coordinates table: which city codes the gateway serves and where each place lies.
// The table is the UTF-8, tab-separated file places.tsv that ships beside codes.dat:
//
//     code<TAB>latitude<TAB>longitude<TAB>country<TAB>population<TAB>name
//
// one place per line after that header line.

#include "runtime/CityCode.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct Place {
    std::string code;
    double latitude { 0 };
    double longitude { 0 };
    std::string country;
    std::string name;
};

class PlaceTable {
public:
    // Reads the table from text. Lines that are not a valid place (bad code, coordinates out of
    // range, too few fields) are skipped and counted; the first line for a code wins.
    static PlaceTable parse(std::string_view text);

    // Reads the table file; nothing when the file cannot be read (`error` then says why).
    static std::optional<PlaceTable> load(const std::string& path, std::string& error);

    const Place* find(std::string_view code) const;
    std::size_t size() const { return m_places.size(); }
    std::size_t skipped_lines() const { return m_skipped; }

    void add(Place place);

private:
    std::unordered_map<std::string, Place> m_places;
    std::size_t m_skipped { 0 };
};
