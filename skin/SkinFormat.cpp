/*
 * Compares and copies the zero-terminated UTF-16 names of a skin image, and checks a whole image
 * before it is used. The name functions run to the terminator without knowing the image size, so
 * they depend on string_end having accepted the offset first. The check goes from the magic to the
 * string area and then down the name tree into node records and their property tables. The string
 * area comes first because its counts are the limits for the indices in the tables. The string
 * offsets found on the way are handed back in the layout.
 */
#include "skin/SkinFormat.h"

#include <unordered_map>
#include <unordered_set>

using namespace skin_format;

// Negative when `wanted` sorts first, zero when equal, positive otherwise. Units are compared by
// value, so case matters.
int compare_skin_name(StringView wanted, const uint8_t* name)
{
    for (char16_t unit : wanted) {
        uint16_t other = read_u16(name);
        if (other == 0)
            return 1; // the name in the file is a prefix of the wanted one
        if (unit != other)
            return unit < other ? -1 : 1;
        name += 2;
    }
    // All of `wanted` matched. If the file's name goes on it is the longer one and sorts later:
    // "ab" against "abc" gives -1.
    return read_u16(name) == 0 ? 0 : -1;
}

// Gives the same order as compare_skin_name. The terminator is the lowest unit, so a prefix sorts
// first: "ab" against "abc" compares 0 with 'c' and gives -1.
int compare_skin_names(const uint8_t* a, const uint8_t* b)
{
    for (;; a += 2, b += 2) {
        uint16_t x = read_u16(a);
        uint16_t y = read_u16(b);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

String read_skin_name(const uint8_t* name)
{
    String result;
    for (uint16_t unit; (unit = read_u16(name)) != 0; name += 2)
        result.push_back(static_cast<char16_t>(unit));
    return result;
}

// Accepts only names relative to the skin's folder: no leading separator or percent sign, no colon
// anywhere and no ".." part. "icons/../a" is refused for its middle part, while "a..b" passes,
// because whole parts are compared.
bool is_safe_picture_name(StringView name)
{
    if (name.empty() || name[0] == u'/' || name[0] == u'\\' || name[0] == u'%')
        return false;
    if (name.find(u':') != StringView::npos)
        return false;
    size_t start = 0;
    // With the last part found, end is name.size() and start becomes one more, which ends the
    // loop. A name ending in a separator yields one final empty part, which is allowed.
    while (start <= name.size()) {
        size_t end = name.find_first_of(u"/\\", start);
        if (end == StringView::npos)
            end = name.size();
        if (name.substr(start, end - start) == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

bool has_skin_magic(const uint8_t* image, size_t size)
{
    // Comes before any read, so that a short or empty image is turned down without being touched.
    if (size < header_size)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (read_u16(image + 2 * i) != magic[i])
            return false;
    }
    return true;
}

namespace {

// Walks one image. Each check returns false after storing what was wrong; the caller stops at
// the first failure.
class ImageChecker {
public:
    ImageChecker(const uint8_t* image, size_t size, SkinImageLayout& layout, std::string& error)
        : m_image(image)
        , m_size(size)
        , m_layout(layout)
        , m_error(error)
    {
    }

    bool run()
    {
        // The order matters: check_table compares indices with the counts that check_string_area
        // stores in the layout.
        return check_string_area() && check_name_tree();
    }

private:
    bool fail(std::string what)
    {
        m_error = std::move(what);
        return false;
    }

    uint32_t word(int index) const { return read_u32(m_image + 4 * index); }

    // A zero-terminated UTF-16 string that starts at an even offset and ends inside the image.
    // Returns the offset just past its terminator, or 0 on failure.
    size_t string_end(size_t offset) const
    {
        if (offset % 2 != 0 || offset >= m_size)
            return 0;
        // Stops before a lone last byte, so both bytes of a unit lie inside the image. For "ab" at
        // offset 10 the terminator is at 14 and the result is 16; a success is at least 2, which
        // leaves 0 free to mean failure.
        for (size_t at = offset; at + 2 <= m_size; at += 2) {
            if (read_u16(m_image + at) == 0)
                return at + 2;
        }
        return 0;
    }

    bool check_string_area()
    {
        // Held in 64 bits so that the sum of three 32-bit counts cannot wrap around and slip under
        // the limit.
        uint64_t pictures = word(word_picture_count);
        uint64_t fonts = word(word_font_count);
        uint64_t strings = word(word_string_count);
        // Every string takes at least its two terminator bytes, so larger counts cannot fit.
        if (pictures + fonts + strings > m_size / 2)
            return fail("the string counts exceed the file");
        m_layout.picture_count = static_cast<uint32_t>(pictures);
        m_layout.font_count = static_cast<uint32_t>(fonts);
        m_layout.string_count = static_cast<uint32_t>(strings);
        size_t total = static_cast<size_t>(pictures + fonts + strings);
        m_layout.strings.clear();
        m_layout.strings.reserve(total);
        // The header gives only the start of the area. The strings lie back to back, so each one's
        // end is the next one's offset, and the walk records them in file order: pictures, fonts,
        // strings.
        size_t at = word(word_string_area);
        for (size_t i = 0; i < total; ++i) {
            size_t end = string_end(at);
            if (end == 0)
                return fail("string " + std::to_string(i) + " of the string area lies outside the file");
            m_layout.strings.push_back(static_cast<uint32_t>(at));
            at = end;
        }
        return true;
    }

    // The name tree must be a binary search tree: every name lies strictly between the bounds
    // that the path from the root sets. A loop or a shared subtree would break those bounds,
    // and the visited set catches it as well, so the walk ends after at most one visit per
    // entry.
    bool check_name_tree()
    {
        struct Pending {
            uint32_t entry;
            const uint8_t* lower; // exclusive bounds, null for none
            const uint8_t* upper;
        };
        // An explicit stack instead of recursion, so a tree that degenerates into a long chain
        // does not use up the call stack.
        std::vector<Pending> pending;
        std::unordered_set<uint32_t> visited;
        // A file without a root is accepted as having no names.
        if (word(word_tree_root) != no_offset)
            pending.push_back({ word(word_tree_root), nullptr, nullptr });
        while (!pending.empty()) {
            Pending p = pending.back();
            pending.pop_back();
            if (!visited.insert(p.entry).second)
                return fail("the name tree loops at offset " + std::to_string(p.entry));
            // The sum is formed in 64 bits, since an offset near the top of the 32-bit range would
            // otherwise wrap to a small number and pass.
            if (p.entry % 4 != 0 || static_cast<uint64_t>(p.entry) + tree_entry_size > m_size)
                return fail("a name tree entry lies outside the file at offset " + std::to_string(p.entry));
            const uint8_t* entry = m_image + p.entry;
            uint32_t name_offset = read_u32(entry + 8);
            if (string_end(name_offset) == 0)
                return fail("a node name lies outside the file at offset " + std::to_string(p.entry));
            const uint8_t* name = m_image + name_offset;
            // Equality fails too, so a name can occur only once in the tree.
            if ((p.lower && compare_skin_names(name, p.lower) <= 0) || (p.upper && compare_skin_names(name, p.upper) >= 0))
                return fail("the name tree is not sorted at node " + to_utf8(read_skin_name(name)));
            uint64_t nodes = 0;
            // The record lies directly behind its tree entry. The node count is not needed here;
            // the cap is applied inside.
            if (!check_record(p.entry + tree_entry_size, 0, nodes))
                return false;
            uint32_t left = read_u32(entry);
            uint32_t right = read_u32(entry + 4);
            // Names on the left stay below this one and keep the inherited lower bound; on the
            // right it is the reverse. Under a root "m", the left child "c" passes the bounds "c"
            // and "m" to its own right child.
            if (left != no_offset)
                pending.push_back({ left, p.lower, name });
            if (right != no_offset)
                pending.push_back({ right, name, p.upper });
        }
        return true;
    }

    // `nodes` receives the number of nodes that loading the record builds (itself and all its
    // descendants). Records may be shared, so that number can grow much faster than the file;
    // it is capped so that no small file can make the loader build an enormous tree.
    bool check_record(uint64_t offset, int depth, uint64_t& nodes)
    {
        if (depth > max_depth)
            return fail("node records nest deeper than " + std::to_string(max_depth) + " levels");
        if (offset % 4 != 0 || offset + record_header_size > m_size)
            return fail("a node record lies outside the file at offset " + std::to_string(offset));
        auto state = m_records.find(static_cast<uint32_t>(offset));
        if (state != m_records.end()) {
            if (state->second == in_progress)
                return fail("a node record contains itself at offset " + std::to_string(offset));
            nodes = state->second;
            return true;
        }
        // Marked before the children are visited, so that a child leading back here is found to be
        // in progress instead of recursing for ever.
        m_records[static_cast<uint32_t>(offset)] = in_progress;

        const uint8_t* record = m_image + offset;
        // Neighbouring bounds delimit one table: kind k runs from bounds[k] to bounds[k + 1],
        // counted from the start of the record. Equal bounds mean that the kind has no entries.
        uint32_t bounds[kind_count + 1];
        for (int i = 0; i <= kind_count; ++i)
            bounds[i] = read_u16(record + 2 * i);
        uint32_t children = read_u16(record + 14);
        uint64_t children_end = record_header_size + 4ull * children;
        if (offset + children_end > m_size)
            return fail("the child list lies outside the file at offset " + std::to_string(offset));
        if (bounds[0] < children_end)
            return fail("the property tables overlap the child list at offset " + std::to_string(offset));
        for (int kind = 0; kind < kind_count; ++kind) {
            if (!check_table(offset, kind, bounds[kind], bounds[kind + 1]))
                return false;
        }
        nodes = 1;
        for (uint32_t i = 0; i < children; ++i) {
            uint64_t child_nodes = 0;
            if (!check_record(read_u32(record + record_header_size + 4 * i), depth + 1, child_nodes))
                return false;
            nodes += child_nodes;
            // Tested after every child, so the sum stops soon after the cap and cannot overflow.
            if (nodes > max_tree_nodes)
                return fail("a node tree has more than " + std::to_string(max_tree_nodes) + " nodes" + std::string(" at offset ") + std::to_string(offset));
        }
        m_records[static_cast<uint32_t>(offset)] = nodes;
        return true;
    }

    // Checks one table of a record; `start` and `end` count from the record, not from the image.
    // The order test comes first because end - start is unsigned and would wrap for reversed
    // bounds.
    bool check_table(uint64_t record, int kind, uint32_t start, uint32_t end)
    {
        std::string where = " at offset " + std::to_string(record);
        if (end < start)
            return fail("the property tables are out of order" + where);
        if ((end - start) % entry_size[kind] != 0)
            return fail("a property table is not a whole number of entries" + where);
        if (end == start)
            return true;
        if ((record + start) % entry_alignment[kind] != 0)
            return fail("a property table is not aligned" + where);
        if (record + end > m_size)
            return fail("a property table lies outside the file" + where);
        const uint8_t* previous = nullptr;
        for (uint32_t at = start; at < end; at += entry_size[kind]) {
            const uint8_t* entry = m_image + record + at;
            // Name offsets count from the start of the image and have 16 bits, so property names
            // must begin within its first 64 KB.
            uint16_t name_offset = read_u16(entry);
            if (string_end(name_offset) == 0)
                return fail("a property name lies outside the file" + where);
            const uint8_t* name = m_image + name_offset;
            // Names must rise strictly, so a repeated property fails as well. `previous` starts as
            // null for each table, so the order is required within a kind and not across kinds.
            if (previous && compare_skin_names(previous, name) >= 0)
                return fail("the property table is not sorted at " + to_utf8(read_skin_name(name)) + where);
            previous = name;
            // The index sits in a different place for each kind: 32 bits at byte 4 for fonts, 16
            // bits at byte 2 for strings, a single byte at 18 for pictures. An index equal to the
            // count is already out of range.
            if (kind == FontKind && read_u32(entry + 4) >= m_layout.font_count)
                return fail("a font index is out of range at " + to_utf8(read_skin_name(name)) + where);
            if (kind == StringKind && read_u16(entry + 2) >= m_layout.string_count)
                return fail("a string index is out of range at " + to_utf8(read_skin_name(name)) + where);
            if (kind == PictureKind && entry[18] >= m_layout.picture_count)
                return fail("a picture index is out of range at " + to_utf8(read_skin_name(name)) + where);
        }
        return true;
    }

    // A record being checked is marked in progress; a checked one holds its node count.
    static constexpr uint64_t in_progress = 0;

    const uint8_t* m_image;
    size_t m_size;
    SkinImageLayout& m_layout;
    std::string& m_error;
    // Keyed by record offset and kept for the whole walk, so records shared between different
    // names are recognised too.
    std::unordered_map<uint32_t, uint64_t> m_records;
};

}

// `error` is written only on failure, and `layout` may be partly filled by then, so it is to be
// used only after true. The magic test also makes sure that the header is there before its words
// are read.
bool check_skin_image(const uint8_t* image, size_t size, SkinImageLayout& layout, std::string& error)
{
    if (!has_skin_magic(image, size)) {
        error = "not a skin file";
        return false;
    }
    return ImageChecker(image, size, layout, error).run();
}
