// Laying a read skin source out as a compiled skin file: the byte writer and the layout of the
// header, the names, the string area and the node records (the order is told below).

#include "tools/skinc/SkinSource.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace skin_format;

namespace {

// --- Laying the file out. -----------------------------------------------------------------
//
// The file is written in this order: the header; every property name (so that all of them lie
// within the first 65,536 bytes, where their 16-bit offsets reach); the node names; the string
// area (picture names, font descriptions, table strings); then, on 4-byte boundaries, each named
// node's tree entry immediately followed by its record, and after it the records of its
// descendants. A record is its header, the child offsets and the six property tables, each
// sorted by name.

class ImageWriter {
public:
    std::vector<uint8_t>& bytes() { return m_bytes; }
    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }

    // Pads with zero bytes and adds nothing when the size already fits: a size of 13 grows to 16
    // for an alignment of 4. The alignment must not be 0, since it is a divisor.
    void align(uint32_t alignment)
    {
        while (m_bytes.size() % alignment != 0)
            m_bytes.push_back(0);
    }
    void put_u8(uint8_t value) { m_bytes.push_back(value); }
    // Low byte first, whatever the byte order of the machine: 0x1234 becomes 34 12. put_u32 builds
    // on this, so its low half comes first too.
    void put_u16(uint16_t value)
    {
        m_bytes.push_back(static_cast<uint8_t>(value));
        m_bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    void put_u32(uint32_t value)
    {
        put_u16(static_cast<uint16_t>(value));
        put_u16(static_cast<uint16_t>(value >> 16));
    }
    // The closing zero unit is the only mark of the text's end, so an empty string still takes two
    // bytes.
    void put_string(const String& text)
    {
        for (char16_t unit : text)
            put_u16(unit);
        put_u16(0);
    }
    // Overwrites bytes already written and never grows the buffer; the place must have been
    // reserved before, as nothing checks the range.
    void patch_u16(uint32_t at, uint16_t value)
    {
        m_bytes[at] = static_cast<uint8_t>(value);
        m_bytes[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    void patch_u32(uint32_t at, uint32_t value)
    {
        patch_u16(at, static_cast<uint16_t>(value));
        patch_u16(at + 2, static_cast<uint16_t>(value >> 16));
    }

private:
    std::vector<uint8_t> m_bytes;
};

// Serves one write only, because a successful write moves the bytes out of m_out. The source and
// the error list are held by reference and must outlive the object.
class SkinLayout {
public:
    SkinLayout(const SkinSource& source, const std::string& source_name, std::vector<std::string>& errors)
        : m_source(source)
        , m_source_name(source_name)
        , m_errors(errors)
    {
    }

    bool write(std::vector<uint8_t>& image)
    {
        // Reserves the header, so that the patches below have bytes to land in; the counts and
        // offsets are known only later.
        for (int i = 0; i < static_cast<int>(header_size); ++i)
            m_out.put_u8(0);
        for (int i = 0; i < 4; ++i)
            m_out.patch_u16(2 * i, magic[i]);
        m_out.patch_u32(4 * word_compiler_tag, compiler_tag);
        m_out.patch_u32(4 * word_compiler_version, compiler_version);

        // The set keeps each name once, so all nodes using a property share one copy of its text.
        std::set<String> property_names;
        for (const auto& node : m_source.nodes)
            collect_names(node, property_names);
        for (const auto& name : property_names) {
            m_property_name_offsets[name] = m_out.size();
            m_out.put_string(name);
        }
        // The size counts the header as well. Exactly 65,536 still passes, because the last name
        // starts below that; this check is what makes the 16-bit cast in write_entry lossless.
        if (m_out.size() > 65536) {
            m_errors.push_back(m_source_name + ": the property names take " + std::to_string(m_out.size())
                + " bytes, more than the 65,536 that property tables can reach");
            return false;
        }

        std::vector<const SourceNode*> named;
        for (const auto& node : m_source.nodes)
            named.push_back(&node);
        // The search tree linked below relies on this order. Only pointers are sorted, so the
        // source stays as it was, and name_offsets and entry_offsets follow the same order.
        std::sort(named.begin(), named.end(), [](const SourceNode* a, const SourceNode* b) { return a->tree_name < b->tree_name; });
        std::vector<uint32_t> name_offsets;
        for (const SourceNode* node : named) {
            name_offsets.push_back(m_out.size());
            m_out.put_string(node->tree_name);
        }

        m_out.patch_u32(4 * word_picture_count, static_cast<uint32_t>(m_source.pictures.size()));
        m_out.patch_u32(4 * word_font_count, static_cast<uint32_t>(m_source.fonts.size()));
        m_out.patch_u32(4 * word_string_count, static_cast<uint32_t>(m_source.strings.size()));
        m_out.patch_u32(4 * word_string_area, m_out.size());
        for (const auto& picture : m_source.pictures)
            m_out.put_string(from_utf8(picture));
        for (const auto& font : m_source.fonts)
            m_out.put_string(font);
        for (const auto& text : m_source.strings)
            m_out.put_string(text);

        // A balanced search tree over the sorted names: the middle name of each range is the
        // entry, the lower half its left subtree and the upper half its right one.
        std::vector<uint32_t> entry_offsets(named.size());
        // An entry is 12 bytes: left, right and name offset. It starts on a 4-byte boundary, so
        // the align in write_record adds no padding and the record lies exactly 12 bytes after the
        // entry's start. Both links hold no_offset until every entry's place is known.
        for (size_t i = 0; i < named.size(); ++i) {
            m_out.align(4);
            entry_offsets[i] = m_out.size();
            m_out.put_u32(no_offset);
            m_out.put_u32(no_offset);
            m_out.put_u32(name_offsets[i]);
            if (!write_record(*named[i]))
                return false;
        }
        // Works on the half-open range from begin to end and returns the offset of its subtree's
        // top entry. With five names, index 2 is the root, 1 and 4 are its children, and 0 and 3
        // hang to the left of those.
        std::function<uint32_t(size_t, size_t)> link = [&](size_t begin, size_t end) -> uint32_t {
            if (begin >= end)
                return no_offset;
            size_t middle = begin + (end - begin) / 2;
            m_out.patch_u32(entry_offsets[middle], link(begin, middle));
            m_out.patch_u32(entry_offsets[middle] + 4, link(middle + 1, end));
            return entry_offsets[middle];
        };
        // Without any nodes the range is empty and the root becomes no_offset.
        m_out.patch_u32(4 * word_tree_root, link(0, named.size()));
        image = std::move(m_out.bytes());
        return true;
    }

private:
    // Must reach every descendant: write_entry looks names up with at(), which throws for a name
    // not gathered here.
    void collect_names(const SourceNode& node, std::set<String>& names)
    {
        for (const auto& property : node.properties)
            names.insert(property.name);
        for (const auto& child : node.children)
            collect_names(child, names);
    }

    // Writes the node's own tables first and then its children, depth first. A false return leaves
    // a partly written buffer, which write never hands to its caller.
    bool write_record(const SourceNode& node)
    {
        m_out.align(4);
        std::vector<const Property*> tables[kind_count];
        for (const auto& property : node.properties)
            tables[property.kind].push_back(&property);
        for (auto& table : tables)
            std::sort(table.begin(), table.end(), [](const Property* a, const Property* b) { return a->name < b->name; });

        if (node.children.size() > 65535)
            return fail(node.line, "a node can have at most 65535 children");
        // Offsets from the record's start: table k runs from bounds[k] to bounds[k + 1], and an
        // empty table has two equal bounds. The sums hold only while record_header_size matches
        // the bounds and child count written below, and entry_size matches what write_entry puts
        // out.
        uint32_t bounds[kind_count + 1];
        uint32_t at = record_header_size + 4 * static_cast<uint32_t>(node.children.size());
        for (int kind = 0; kind < kind_count; ++kind) {
            bounds[kind] = at;
            at += entry_size[kind] * static_cast<uint32_t>(tables[kind].size());
        }
        bounds[kind_count] = at;
        // The bounds are stored in 16 bits. The limit covers this record alone, without its
        // descendants' records.
        if (at > 65535)
            return fail(node.line, "the node has too many properties and children for one record");
        for (uint32_t bound : bounds)
            m_out.put_u16(static_cast<uint16_t>(bound));
        m_out.put_u16(static_cast<uint16_t>(node.children.size()));
        uint32_t child_slots = m_out.size();
        for (size_t i = 0; i < node.children.size(); ++i)
            m_out.put_u32(0);
        for (int kind = 0; kind < kind_count; ++kind) {
            for (const Property* property : tables[kind])
                write_entry(*property);
        }
        // Each slot gets the child's offset from the start of the file, unlike the bounds. It is
        // taken after the align, so it points at the child's record and not at padding.
        for (size_t i = 0; i < node.children.size(); ++i) {
            m_out.align(4);
            m_out.patch_u32(child_slots + 4 * static_cast<uint32_t>(i), m_out.size());
            if (!write_record(node.children[i]))
                return false;
        }
        return true;
    }

    // Every case must write exactly entry_size[kind] bytes. An integer takes 8: name offset, two
    // filler bytes that bring the value to byte 4, and the value.
    void write_entry(const Property& property)
    {
        m_out.put_u16(static_cast<uint16_t>(m_property_name_offsets.at(property.name)));
        switch (property.kind) {
        case IntegerKind:
            m_out.put_u16(0);
            m_out.put_u32(static_cast<uint32_t>(property.integer));
            break;
        case FontKind:
            m_out.put_u16(0);
            m_out.put_u32(property.index);
            break;
        case PointKind:
            m_out.put_u16(0);
            // The cast keeps the low 16 bits, so a coordinate of -1 is stored as 0xFFFF.
            m_out.put_u16(static_cast<uint16_t>(property.x));
            m_out.put_u16(static_cast<uint16_t>(property.y));
            break;
        case StringKind:
            m_out.put_u16(static_cast<uint16_t>(property.index));
            break;
        case PictureKind:
            for (uint16_t corner : property.corners)
                m_out.put_u16(corner);
            // A picture's index has one byte here, so it must be below 256 to survive the cast; a
            // string's index has two.
            m_out.put_u8(static_cast<uint8_t>(property.index));
            m_out.put_u8(property.flag ? 1 : 0);
            break;
        case ColorKind:
            m_out.put_u16(0);
            m_out.put_u8(property.rgb[0]);
            m_out.put_u8(property.rgb[1]);
            m_out.put_u8(property.rgb[2]);
            m_out.put_u8(0);
            break;
        }
    }

    // Always returns false, so that a caller can report and give up in one statement.
    bool fail(int line, const std::string& message)
    {
        m_errors.push_back(m_source_name + ":" + std::to_string(line) + ": " + message);
        return false;
    }

    const SkinSource& m_source;
    std::string m_source_name;
    std::vector<std::string>& m_errors;
    ImageWriter m_out;
    std::map<String, uint32_t> m_property_name_offsets;
};

}

// On failure `image` is left untouched and the reason is appended to `errors`, whose earlier
// entries stay.
bool write_skin_file(const SkinSource& source, const std::string& source_name, std::vector<uint8_t>& image,
    std::vector<std::string>& errors)
{
    return SkinLayout(source, source_name, errors).write(image);
}
