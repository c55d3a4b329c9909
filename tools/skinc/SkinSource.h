#pragma once
// A skin source as the compiler holds it between reading and writing: the top-level nodes with
// their properties, already of their kinds, and the tables of pictures, fonts and strings that
// the properties index.

#include "runtime/String.h"
#include "skin/SkinFormat.h"

#include <cstdint>
#include <string>
#include <vector>

// One property as it goes into the file.
struct Property {
    int kind { skin_format::IntegerKind };
    String name;
    int line { 0 };
    int32_t integer { 0 };
    int16_t x { 0 }, y { 0 };
    uint32_t index { 0 }; // font, string or picture table index
    uint16_t corners[8] {};
    bool flag { false };
    uint8_t rgb[3] {};
};

struct SourceNode {
    String tree_name; // only for the named top-level nodes
    std::string tree_name_utf8;
    int line { 0 };
    std::vector<Property> properties;
    std::vector<SourceNode> children;
};

struct SkinSource {
    std::vector<SourceNode> nodes;
    std::vector<std::string> pictures;
    std::vector<String> fonts;
    std::vector<String> strings;
};

// Reads the XML source text into `source`, checking every element and attribute against what
// the skin engine reads and the size of every picture used whole (looked up in
// `picture_folder`). Faults go to `errors` and doubtful values to `warnings`, each as
// "source_name:line: message"; false when there was a fault.
bool read_skin_source(const std::string& source_name, const std::string& picture_folder, std::string text,
    SkinSource& source, std::vector<std::string>& errors, std::vector<std::string>& warnings);

// Lays a read source out as a compiled skin file in `image`; false (with the fault in
// `errors`) when it does not fit the format's limits.
bool write_skin_file(const SkinSource& source, const std::string& source_name, std::vector<uint8_t>& image,
    std::vector<std::string>& errors);
