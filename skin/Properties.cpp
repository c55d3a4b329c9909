#include "skin/Properties.h"

#include "runtime/Log.h"
#include "skin/PropertiesImpl.h"
#include "skin/SkinFormat.h"

#include <algorithm>

using namespace skin_format;

Properties::Properties()
    : m_impl(std::make_unique<PropertiesImpl>(*this))
{
}

Properties::~Properties()
{
    m_impl->detach_listeners();
}

bool Properties::load_skin(const String& path, const DisplayInfo& display)
{
    get_log() << "Properties::load_skin 1\n";
    auto loaded = std::make_unique<PropertiesImpl>(*this, path, display.logical_dpi);
    get_log() << "Properties::load_skin 2\n";
    // A failed load discards only the temporary, and m_path keeps naming the skin that is still in
    // use.
    if (!loaded->is_valid())
        return false;
    get_log() << "Properties::load_skin 3\n";
    // The new skin moves in whole; the temporary takes the previous one away with it.
    m_impl->swap_skin(*loaded);
    m_path = path;
    return true;
}

bool Properties::has_skin() const
{
    return m_impl->is_valid();
}

const String& Properties::skin_path() const
{
    return m_path;
}

int Properties::font_scale() const
{
    return m_impl->m_font_scale;
}

const SkinNode* Properties::find_skin_node(StringView name) const
{
    const uint8_t* image = m_impl->m_header;
    if (!image)
        return nullptr;
    // Tree offsets count from the start of the image. An entry holds the offset for smaller names
    // at +0, the one for larger names at +4 and its own name's at +8; the node record follows the
    // entry directly.
    uint32_t entry = read_u32(image + 4 * word_tree_root);
    while (entry != no_offset) {
        int order = compare_skin_name(name, image + read_u32(image + entry + 8));
        if (order == 0)
            return reinterpret_cast<const SkinNode*>(image + entry + tree_entry_size);
        entry = read_u32(image + entry + (order < 0 ? 0 : 4));
    }
    return nullptr;
}

// Null from here makes the getters return their defaults and the shape queries false, 0 or null,
// so a null node may be passed to them.
const uint8_t* Properties::record_bytes(const SkinNode* node) const
{
    const uint8_t* image = m_impl->m_header;
    const uint8_t* record = reinterpret_cast<const uint8_t*>(node);
    // A record of another skin (or none) has nothing to give: only records inside the current
    // image are read.
    if (!image || !record || record < image || record >= image + m_impl->m_image->size())
        return nullptr;
    return record;
}

namespace {

Properties::LookupObserver lookup_observer = nullptr;

}

void Properties::set_lookup_observer(LookupObserver observer)
{
    lookup_observer = observer;
}

const uint8_t* Properties::find_entry(const SkinNode* node, int kind, StringView name) const
{
    // Called before the record is checked, so look-ups on a null node are reported too.
    if (lookup_observer)
        lookup_observer(name, kind);
    const uint8_t* image = m_impl->m_header;
    const uint8_t* record = record_bytes(node);
    if (!record)
        return nullptr;
    // The record begins with 16-bit section offsets, counted from the record itself, and a section
    // ends where the next begins. With 8-byte entries, a section from 40 to 64 holds 3.
    uint32_t start = read_u16(record + 2 * kind);
    uint32_t end = read_u16(record + 2 * (kind + 1));
    uint32_t size = entry_size[kind];
    uint32_t lo = 0;
    uint32_t hi = (end - start) / size;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        const uint8_t* entry = record + start + mid * size;
        // The name's offset counts from the image, not the record. The search relies on entries
        // sorted in the order of compare_skin_name.
        int order = compare_skin_name(name, image + read_u16(entry));
        if (order == 0)
            return entry;
        if (order < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

int32_t Properties::get_integer(const SkinNode* node, StringView name, int32_t default_value) const
{
    const uint8_t* entry = find_entry(node, IntegerKind, name);
    return entry ? read_i32(entry + 4) : default_value;
}

Font Properties::get_font(const SkinNode* node, StringView name, const Font& default_value) const
{
    const uint8_t* entry = find_entry(node, FontKind, name);
    // The entry holds an index into the loaded fonts, not the font itself.
    return entry ? m_impl->m_fonts[read_u32(entry + 4)] : default_value;
}

Point Properties::get_point(const SkinNode* node, StringView name, Point default_value) const
{
    const uint8_t* entry = find_entry(node, PointKind, name);
    if (!entry)
        return default_value;
    int shift = m_impl->m_font_scale;
    // Coordinates are signed, so they are multiplied rather than shifted: -3 at font scale 2
    // becomes -12.
    return { read_i16(entry + 4) * (1 << shift), read_i16(entry + 6) * (1 << shift) };
}

String Properties::get_string(const SkinNode* node, StringView name, const String& default_value) const
{
    const uint8_t* entry = find_entry(node, StringKind, name);
    return entry ? m_impl->m_strings[read_u16(entry + 2)] : default_value;
}

SkinPicture Properties::get_picture(const SkinNode* node, StringView name, const SkinPicture& default_value) const
{
    const uint8_t* entry = find_entry(node, PictureKind, name);
    if (!entry)
        return default_value;
    int shift = m_impl->m_font_scale;
    SkinPicture result = m_impl->m_pictures[entry[18]];
    Point* corners[4] = { &result.a, &result.b, &result.c, &result.d };
    for (int i = 0; i < 4; ++i)
        *corners[i] = { read_u16(entry + 2 + 4 * i) << shift, read_u16(entry + 4 + 4 * i) << shift };
    // A picture of a denser set already holds 2^density pixels per design pixel.
    result.shift = std::max(0, shift - result.picture->density());
    result.flag = entry[19] != 0;
    return result;
}

Color Properties::get_color(const SkinNode* node, StringView name, Color default_value) const
{
    const uint8_t* entry = find_entry(node, ColorKind, name);
    if (!entry)
        return default_value;
    return { entry[4], entry[5], entry[6], 255 };
}

bool Properties::has_points(const SkinNode* node) const
{
    const uint8_t* record = record_bytes(node);
    // Equal neighbouring offsets mean an empty section.
    return record && read_u16(record + 4) != read_u16(record + 6);
}

bool Properties::has_integers_or_fonts(const SkinNode* node) const
{
    const uint8_t* record = record_bytes(node);
    // Comparing offsets two places apart covers two adjacent sections at once; they are equal only
    // when both are empty.
    return record && read_u16(record) != read_u16(record + 4);
}

int Properties::child_count(const SkinNode* node) const
{
    const uint8_t* record = record_bytes(node);
    return record ? read_u16(record + 14) : 0;
}

const SkinNode* Properties::child(const SkinNode* node, int index) const
{
    const uint8_t* record = record_bytes(node);
    if (!record || index < 0 || index >= child_count(node))
        return nullptr;
    // The child table follows the record header, with one 32-bit offset per child, counted from
    // the start of the image.
    return reinterpret_cast<const SkinNode*>(m_impl->m_header + read_u32(record + record_header_size + 4 * index));
}
