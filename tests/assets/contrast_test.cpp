// Every text of the shipped skins keeps a contrast of at least 4.5 : 1 (the WCAG measure) with
// what lies behind it: the full-size colour or picture nodes before it in its own or an outer
// node, each of which can show behind it (a button's normal and pressed looks, a row's normal
// and pressed colours). A picture's colour is the pixel at the middle of its repeated part. A
// page or a forecast line has no background of its own: the main screen's shows through.

#include "render/Bmp.h"
#include "render/ByteSource.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string skins = std::string(WEATHER_SOURCE_DIR) + "/assets/skins";

struct Rgb {
    double red, green, blue;
};

double channel(double value)
{
    value /= 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const Rgb& colour)
{
    return 0.2126 * channel(colour.red) + 0.7152 * channel(colour.green) + 0.0722 * channel(colour.blue);
}

double contrast(const Rgb& a, const Rgb& b)
{
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb parse_colour(const std::string& text)
{
    unsigned red = 0, green = 0, blue = 0;
    if (text.size() == 7 && text[0] == '#')
        std::sscanf(text.c_str() + 1, "%2x%2x%2x", &red, &green, &blue);
    else
        std::sscanf(text.c_str(), "%u %u %u", &red, &green, &blue);
    return { double(red), double(green), double(blue) };
}

// The colour in the middle of a picture piece: "file" or "file ax,ay bx,by cx,cy dx,dy".
bool picture_colour(const std::string& source, Rgb& colour)
{
    std::istringstream words(source);
    std::string file;
    words >> file;
    std::string bytes = TestFolders::read_file(skins + "/pictures/" + file + ".bmp");
    MemoryByteSource bytes_source(bytes);
    std::unique_ptr<PixelBuffer> picture = read_bmp(bytes_source);
    if (!picture)
        return false;
    int ax = 0, ay = 0, bx = 0, by = 0, cx = picture->width(), cy = picture->height(), dx = 0, dy = 0;
    std::string corners;
    std::getline(words, corners);
    std::sscanf(corners.c_str(), " %d,%d %d,%d %d,%d %d,%d", &ax, &ay, &bx, &by, &cx, &cy, &dx, &dy);
    Pixel pixel = picture->at((bx + cx) / 2, (by + cy) / 2);
    colour = { double((pixel >> 11) << 3), double(((pixel >> 5) & 0x3F) << 2), double((pixel & 0x1F) << 3) };
    return true;
}

// A node that covers its parent: no anchors, borders or size of its own.
bool covers_its_parent(const pugi::xml_node& node)
{
    for (const char* attribute : { "anchor_x", "anchor_y", "design_size", "grow", "border_min", "border_max" }) {
        if (node.attribute(attribute))
            return false;
    }
    return std::string(node.name()) == "color" || std::string(node.name()) == "image";
}

// The colours that can show behind `text`: the covering nodes before it at the nearest level
// that has any.
std::vector<Rgb> backgrounds(pugi::xml_node text, const std::vector<Rgb>& beneath_screen)
{
    for (pugi::xml_node node = text; node && node.parent() && std::string(node.parent().name()) != "skin"; node = node.parent()) {
        std::vector<Rgb> found;
        for (pugi::xml_node before = node.previous_sibling(); before; before = before.previous_sibling()) {
            if (before.type() != pugi::node_element || !covers_its_parent(before))
                continue;
            Rgb colour {};
            if (std::string(before.name()) == "color")
                found.push_back(parse_colour(before.attribute("color").value()));
            else if (picture_colour(before.attribute("src").value(), colour))
                found.push_back(colour);
        }
        if (!found.empty())
            return found;
    }
    return beneath_screen;
}

std::string path_of(pugi::xml_node node)
{
    std::string path;
    for (; node && std::string(node.name()) != "skin"; node = node.parent()) {
        std::string name = node.attribute("name") ? node.attribute("name").value() : node.attribute("id").value();
        path = name + (path.empty() ? "" : "/" + path);
    }
    return path;
}

void check_texts(pugi::xml_node node, const std::vector<Rgb>& beneath_screen)
{
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        std::string type = child.name();
        if ((type == "text" || type == "edit") && child.attribute("color")) {
            Rgb ink = parse_colour(child.attribute("color").value());
            for (const Rgb& paper : backgrounds(child, beneath_screen))
                EXPECT_GE(contrast(ink, paper), 4.5) << path_of(child) << " (" << child.attribute("color").value() << ")";
        }
        check_texts(child, beneath_screen);
    }
}

}

TEST(ShippedSkinContrast, EveryTextStandsOutFromWhatIsBehindIt)
{
    for (const char* skin : { "default.xml", "splash.xml" }) {
        SCOPED_TRACE(skin);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_file((skins + "/" + skin).c_str()));
        pugi::xml_node root = document.child("skin");
        // Beneath a text with no background of its own in its screen lies the main screen.
        std::vector<Rgb> main_screen { parse_colour("#16263a") };
        if (pugi::xml_node main = root.find_child_by_attribute("name", "FormMain"))
            main_screen = { parse_colour(main.find_child_by_attribute("id", "background").attribute("color").value()) };
        check_texts(root, main_screen);
    }
}
