#pragma once
// Writes codes.dat bytes for the tests, including the long forms and damaged files that the
// shipped database never has.

#include "runtime/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace codes_writer {

inline std::string integer(int64_t value, int width)
{
    std::string bytes;
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
    return bytes;
}

inline std::string units(const String& text)
{
    std::string bytes;
    for (char16_t unit : text)
        bytes += integer(unit, 2);
    return bytes;
}

// The short form for up to 127 characters, else the long form with a two-byte count.
inline std::string string(const String& text)
{
    if (text.size() <= 127)
        return integer(static_cast<int64_t>(text.size()), 1) + units(text);
    return integer(-2, 1) + integer(static_cast<int64_t>(text.size()), 2) + units(text);
}

// The long form with a count of `width` bytes, whatever the length.
inline std::string long_string(const String& text, int width)
{
    return integer(-width, 1) + integer(static_cast<int64_t>(text.size()), width) + units(text);
}

struct Record {
    String code;
    String name;
};

inline std::string records(const std::vector<Record>& list)
{
    std::string bytes;
    for (const Record& record : list)
        bytes += string(record.code) + string(record.name);
    return bytes;
}

inline std::string file(const std::vector<Record>& list)
{
    return integer(static_cast<int64_t>(list.size()), 4) + records(list);
}

// Records named as given, with codes "T0000001", "T0000002", ...
inline std::vector<Record> named(const std::vector<String>& names)
{
    std::vector<Record> list;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string digits = std::to_string(i + 1);
        list.push_back({ widen("T" + std::string(7 - digits.size(), '0') + digits), names[i] });
    }
    return list;
}

// othernames.dat: per record its code, the number of its names in one byte and the names.
struct OtherNames {
    String code;
    std::vector<String> names;
};

inline std::string other_names_file(const std::vector<OtherNames>& list)
{
    std::string bytes = integer(static_cast<int64_t>(list.size()), 4);
    for (const OtherNames& record : list) {
        bytes += string(record.code) + integer(static_cast<int64_t>(record.names.size()), 1);
        for (const String& name : record.names)
            bytes += string(name);
    }
    return bytes;
}

}
