/*
 * Builds an in-memory map from city code to place out of tab-separated text. Loading reads the
 * whole file into one string and hands it to the parser, which cuts it into lines and fields as
 * views, checks the code and coordinates, cleans the text and adds a place that owns copies of its
 * strings. A line that fails a check only raises the skipped count, so one bad line never fails
 * the whole table; only an unreadable file does. Lookups afterwards just read the map.
 */
#include "gateway/PlaceTable.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Empty fields are kept, so columns stay at fixed positions: "a", tab, tab, "b" gives three fields
// with an empty middle one, and an empty line gives one empty field. The views point into `line`
// and hold only as long as its text does.
std::vector<std::string_view> split_tabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

std::optional<double> parse_coordinate(std::string_view text, double limit)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole field, so "48.5 " or "48.5N" is refused. The finite check is
    // needed because from_chars accepts "nan", and a NaN compares false with `limit`.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || std::fabs(value) > limit)
        return std::nullopt;
    return value;
}

// Names and countries end up in XML and in log-free places only, but they must still be text:
// broken UTF-8 becomes U+FFFD and control characters are dropped, so the feed stays well formed.
std::string clean_text(std::string_view text)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (lead >= 0x20 && lead != 0x7F)
                out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // The lead byte gives the sequence length. C0 and C1 could only start overlong forms and
        // F5 upwards lies beyond Unicode, so these get 0, as do stray continuation bytes.
        std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        // The length is checked first, so a sequence cut off at the end of the text is refused
        // before the loop reads past it.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid && length == 3) {
            unsigned char second = static_cast<unsigned char>(text[i + 1]);
            // Overlong forms and UTF-16 surrogates are not text.
            valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
        }
        if (valid && length == 4) {
            unsigned char second = static_cast<unsigned char>(text[i + 1]);
            // F0 with a second byte below 90 is overlong, and F4 with 90 or more lies above
            // U+10FFFF.
            valid = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.append(replacement);
            // Only one byte is passed over, so good text after a broken sequence survives: E2 41
            // becomes U+FFFD followed by "A".
            ++i;
        }
    }
    return out;
}

}

PlaceTable PlaceTable::parse(std::string_view text)
{
    PlaceTable table;
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        std::size_t newline = text.find('\n', start);
        std::string_view line = text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        start = newline == std::string_view::npos ? text.size() : newline + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The byte order mark goes first, or it would hide the header or spoil the first code. A
        // first line that is not the header is read as a place.
        if (first) {
            first = false;
            if (line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF")
                line.remove_prefix(3);
            if (line.substr(0, 5) == "code\t")
                continue;
        }
        if (line.empty())
            continue;
        auto fields = split_tabs(line);
        // The field count is tested before any index is used. Field 4 must be present but is not
        // read.
        if (fields.size() < 6 || !CityCode::is_valid(fields[0])) {
            ++table.m_skipped;
            continue;
        }
        auto latitude = parse_coordinate(fields[1], 90.0);
        auto longitude = parse_coordinate(fields[2], 180.0);
        if (!latitude || !longitude) {
            ++table.m_skipped;
            continue;
        }
        // The name is the last field; a name that itself holds a tab keeps it as a space.
        std::string name;
        for (std::size_t k = 5; k < fields.size(); ++k) {
            if (k > 5)
                name.push_back(' ');
            name.append(fields[k]);
        }
        table.add(Place { std::string(fields[0]), *latitude, *longitude, clean_text(fields[3]), clean_text(name) });
    }
    return table;
}

std::optional<PlaceTable> PlaceTable::load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the places table " + path;
        return std::nullopt;
    }
    std::stringstream contents;
    contents << in.rdbuf();
    if (in.bad()) {
        error = "cannot read the places table " + path;
        return std::nullopt;
    }
    // The string is a temporary, which works because the parsed table keeps no views into it.
    return parse(contents.str());
}

// The pointer refers to the map's own entry: adding more places leaves it valid, destroying the
// table does not. Null means the code is unknown.
const Place* PlaceTable::find(std::string_view code) const
{
    auto it = m_places.find(std::string(code));
    return it == m_places.end() ? nullptr : &it->second;
}

void PlaceTable::add(Place place)
{
    std::string code = place.code;
    // emplace leaves an existing entry alone, which is how the first line for a code wins. A later
    // duplicate is dropped without being counted as skipped.
    m_places.emplace(std::move(code), std::move(place));
}
