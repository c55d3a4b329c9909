#pragma once
// The layout of a compiled skin file, shared by the loader and the skin compiler, and the check
// that a file image keeps every promise the loader relies on.
//
// A compiled skin is read in place: the loader keeps the whole file in memory and the look-ups
// read names and property tables straight from it. So before a skin is used, check_skin_image
// walks everything that can be reached from the header (the string area, the name tree, every
// node record reachable from it, and their property tables and children) and makes sure that
// every offset, count and string end lies inside the image, that tables are sorted and aligned,
// and that the name tree and the child lists contain no loop. After that the look-ups need no
// bounds checks of their own.
//
// Sections: byte readers; layout constants; name comparison; picture names; the image check.

#include "runtime/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// --- Byte readers: the file is little-endian and may sit at any address. -------------------

inline uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t read_i16(const uint8_t* p) { return static_cast<int16_t>(read_u16(p)); }
inline uint32_t read_u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
        | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t read_i32(const uint8_t* p) { return static_cast<int32_t>(read_u32(p)); }

// --- Layout. --------------------------------------------------------------------------------

namespace skin_format {

constexpr uint32_t header_size = 92;
// The magic: the four UTF-16 code units U+0421 U+043A U+0438 U+043D.
constexpr char16_t magic[4] = { 0x0421, 0x043A, 0x0438, 0x043D };

// Header word indices (each word is 4 bytes).
constexpr int word_tree_root = 18;
constexpr int word_picture_count = 19;
constexpr int word_font_count = 20;
constexpr int word_string_area = 21;
constexpr int word_string_count = 22;

// Words 2 to 17 are not read by the program; the compiler stores its own tag and format version
// there so that a person looking at a file can tell where it came from.
constexpr int word_compiler_tag = 2;
constexpr uint32_t compiler_tag = 0x636E6B73; // "sknc" in little-endian bytes
constexpr int word_compiler_version = 3;
constexpr uint32_t compiler_version = 1;

constexpr uint32_t no_offset = 0xFFFFFFFFu; // -1

// A name tree entry: left, right, name offset, then the node record.
constexpr uint32_t tree_entry_size = 12;

// A node record: seven table bounds and the child count (eight 16-bit words), then the child
// offsets.
constexpr uint32_t record_header_size = 16;

// The six property kinds in the order of their tables in a node record.
enum Kind : int { IntegerKind = 0, FontKind = 1, PointKind = 2, StringKind = 3, PictureKind = 4, ColorKind = 5 };
constexpr int kind_count = 6;
constexpr uint32_t entry_size[kind_count] = { 8, 8, 8, 4, 20, 8 };
// Entries whose values hold 32-bit fields lie on 4-byte boundaries; the others on 2-byte ones.
constexpr uint32_t entry_alignment[kind_count] = { 4, 4, 4, 2, 2, 4 };

// Node records may nest at most this deep (a screen's tree is a dozen levels at most); the
// limit keeps the loader's recursion bounded whatever a file holds.
constexpr int max_depth = 100;
// And one named node may build at most this many nodes in all.
constexpr uint64_t max_tree_nodes = 100000;

}

// --- Names. ---------------------------------------------------------------------------------

// Compares `wanted` with the zero-terminated UTF-16 name at `name` by code unit values; a
// string that is a prefix of another is the smaller. Negative, zero or positive. The name must
// be known to end inside the image (check_skin_image guarantees it for every reachable name).
int compare_skin_name(StringView wanted, const uint8_t* name);

// The same order between two names in the image.
int compare_skin_names(const uint8_t* a, const uint8_t* b);

// Reads a zero-terminated UTF-16 name at `name` (known to end inside the image).
String read_skin_name(const uint8_t* name);

// --- Picture names. -------------------------------------------------------------------------

// Picture names come from the file and are joined to the skin's folder when the skin loads: a
// name that would leave that folder (empty, absolute, a path macro, a drive or a ".." step
// between either separator) is no picture name. The compiler refuses such a source and the
// loader such a file.
bool is_safe_picture_name(StringView name);

// --- The check. -----------------------------------------------------------------------------

struct SkinImageLayout {
    // Offsets of the P + F + S strings of the string area, in order.
    std::vector<uint32_t> strings;
    uint32_t picture_count { 0 };
    uint32_t font_count { 0 };
    uint32_t string_count { 0 };
};

// True when the image has the magic and a header (at least 92 bytes). The loader tells this
// case apart because a file that is not a skin at all fails without a log line.
bool has_skin_magic(const uint8_t* image, size_t size);

// Checks the whole reachable structure of an image that has the magic. On success fills
// `layout`; on failure returns false with a short description in `error`.
bool check_skin_image(const uint8_t* image, size_t size, SkinImageLayout& layout, std::string& error);
