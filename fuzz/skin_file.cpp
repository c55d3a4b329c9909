// Loads any bytes as a skin file and, when they load, walks every named node and child record
// through the look-ups, so that a damaged file can only fail to load, never read outside the
// image.

#include "skin/Properties.h"
#include "skin/SkinFormat.h"
#include "tests/support/ProcessFolders.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const char16_t* const probe_names[] = { u"id", u"type", u"text", u"font", u"color", u"src", u"border_min",
    u"design_size", u"cache", u"x", u"", u"zzzz" };

void walk(Properties& properties, const SkinNode* node, int depth)
{
    if (!node || depth > 200)
        return;
    for (const char16_t* name : probe_names) {
        properties.get_integer(node, name, 0);
        properties.get_font(node, name, Font {});
        properties.get_point(node, name, Point {});
        properties.get_string(node, name, String());
        SkinPicture picture = properties.get_picture(node, name, SkinPicture {});
        properties.get_color(node, name, Color {});
        (void)picture;
    }
    properties.has_points(node);
    properties.has_integers_or_fonts(node);
    for (int i = 0; i < properties.child_count(node); ++i)
        walk(properties, properties.child(node, i), depth + 1);
}

// In the run's own folder, removed when the run ends.
const std::string& skin_path()
{
    static const std::string path = process_temp() + "/fuzz-" + std::to_string(getpid()) + ".skin"; // workers share the folder
    return path;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(skin_path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Properties properties;
    DisplayInfo display;
    display.logical_dpi = size % 2 ? 192 : 96;
    if (!properties.load_skin(from_utf8(skin_path()), display))
        return 0;
    // Every named node reachable from the tree: walk it the way find_skin_node does, by
    // looking up each name the image holds in its tree entries.
    uint32_t root = read_u32(data + 4 * skin_format::word_tree_root);
    std::vector<uint32_t> entries;
    if (root != skin_format::no_offset)
        entries.push_back(root);
    while (!entries.empty()) {
        uint32_t entry = entries.back();
        entries.pop_back();
        String name = read_skin_name(data + read_u32(data + entry + 8));
        walk(properties, properties.find_skin_node(name), 0);
        for (int side = 0; side < 2; ++side) {
            uint32_t next = read_u32(data + entry + 4 * side);
            if (next != skin_format::no_offset)
                entries.push_back(next);
        }
    }
    properties.find_skin_node(u"FormMain");
    return 0;
}
