// The compiled skin file: loading, its log lines and failure rules, look-ups and scaling, the
// font descriptions, damaged files, and the round trip through the compiler.

#include "tests/skin/SkinFixture.h"

#include "render/CopyBlender.h"
#include "render/RenderSurface.h"
#include "skin/FontDescription.h"
#include "skin/PropertiesImpl.h"
#include "skin/SkinFormat.h"
#include "skin/SkinListener.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

using namespace skin_format;

namespace {

// Builds the shortest image that still loads: 92 bytes, all zero but for the magic and the tree
// root, so every count is 0. The magic is four 16-bit units stored low byte first, at bytes 0 to
// 7. The root is filled with 0xFF bytes to mean that there is no tree, because 0 would read as an
// offset.
std::vector<uint8_t> minimal_image()
{
    std::vector<uint8_t> image(92, 0);
    for (int i = 0; i < 4; ++i) {
        image[2 * i] = static_cast<uint8_t>(magic[i] & 0xFF);
        image[2 * i + 1] = static_cast<uint8_t>(magic[i] >> 8);
    }
    for (int i = 0; i < 4; ++i)
        image[4 * word_tree_root + i] = 0xFF;
    return image;
}

// Writes the value low byte first whatever the byte order of the machine: 0x01020304 becomes 04 03
// 02 01. Nothing checks the position, so at + 3 must lie inside the image.
void put_u32(std::vector<uint8_t>& image, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The 16-bit partner of put_u32, also low byte first and also unchecked; at + 1 must lie inside
// the image.
void put_u16(std::vector<uint8_t>& image, size_t at, uint16_t value)
{
    image[at] = static_cast<uint8_t>(value);
    image[at + 1] = static_cast<uint8_t>(value >> 8);
}

}

// Lets a test put raw bytes on disk as a skin and load them, so images can be damaged in ways the
// compiler would not produce. GoogleTest builds a new fixture for each test, so properties starts
// without a skin every time.
class SkinFile : public SkinFixture {
protected:
    // Returns the path in UTF-8, which callers convert for load_skin. Calls that leave out the
    // name overwrite the same raw.skin, so a test that needs two images at once has to name them.
    std::string write_image(const std::vector<uint8_t>& image, const std::string& name = "raw.skin")
    {
        std::string path = skin_folder() + "/" + name;
        TestFolders::write_file(path, std::string(image.begin(), image.end()));
        return path;
    }

    Properties properties;
};

TEST_F(SkinFile, TheSmallestSkinLoadsAndFindsNothing)
{
    std::vector<uint8_t> image = minimal_image();
    EXPECT_TRUE(properties.load_skin(from_utf8(write_image(image)), display()));
    EXPECT_TRUE(properties.has_skin());
    EXPECT_EQ(properties.find_skin_node(u"FormMain"), nullptr);
    EXPECT_EQ(properties.find_skin_node(u""), nullptr);

    // One byte less, 91, is too short. A second Properties is needed because a failed load leaves
    // the earlier skin in place, so has_skin on the first one would still be true.
    image.pop_back();
    Properties other;
    EXPECT_FALSE(other.load_skin(from_utf8(write_image(image, "short.skin")), display()));
    EXPECT_FALSE(other.has_skin());
}

TEST_F(SkinFile, LogsEveryStepOfASuccessfulLoad)
{
    write_bmp("pic", 8, 8);
    std::string path = compile(R"(<skin><node name="A" src="pic" font="10 0 0 0 Tahoma"/></skin>)");
    // Logging starts after the compilation, so the text holds the lines of the load alone.
    enable_log();
    ASSERT_TRUE(properties.load_skin(from_utf8(path), display()));
    std::string log = log_text();
    // These are the entry sizes of the property tables in the file: 8 bytes for integers, points
    // and colours, 4 for strings and 20 for pictures. The damaged images further down count on the
    // same strides.
    std::string sizes = "sizeof(Node*4)=8\nsizeof(IntegerNode*4)=32\nsizeof(PointNode*4)=32\nsizeof(Node)=2\n"
                        "sizeof(IntegerNode)=8\nIntegerNode::Size=8\nsizeof(PointNode)=8\nPointNode::Size=8\n"
                        "sizeof(ColorNode)=8\nColorNode::Size=8\nsizeof(StringNode)=4\nStringNode::Size=4\n"
                        "sizeof(PictureNode)=20\nPictureNode::Size=20\n";
    size_t first = log.find("Properties::load_skin 1\n");
    ASSERT_NE(first, std::string::npos) << log;
    // The sizes must follow at once: 24 is the length of the first log line with its line break.
    EXPECT_EQ(log.compare(first + 24, sizes.size(), sizes), 0) << log;
    size_t picture = log.find("PropertiesImpl::PropertiesImpl picture load time=");
    size_t fonts = log.find("PropertiesImpl::PropertiesImpl fonts create time=");
    size_t two = log.find("Properties::load_skin 2\n");
    size_t three = log.find("Properties::load_skin 3\n");
    // A line missing from the middle yields npos, the largest size_t, and so fails the comparison
    // with the line after it.
    EXPECT_LT(first, picture);
    EXPECT_LT(picture, fonts);
    EXPECT_LT(fonts, two);
    EXPECT_LT(two, three);
    EXPECT_NE(log.find(" {pic}\n", picture), std::string::npos) << log;
}

TEST_F(SkinFile, FailuresKeepThePreviousSkin)
{
    std::string good = compile(R"(<skin><node name="Good" id="g"/></skin>)", "good.skin");
    ASSERT_TRUE(properties.load_skin(from_utf8(good), display()));
    enable_log();

    std::string missing = skin_folder() + "/missing.skin";
    EXPECT_FALSE(properties.load_skin(from_utf8(missing), display()));
    // At 200 bytes the file is long enough for a skin, so it is the wrong magic that turns it away
    // and not its length.
    std::vector<uint8_t> not_a_skin(200, 'x');
    EXPECT_FALSE(properties.load_skin(from_utf8(write_image(not_a_skin)), display()));
    std::string log = log_text();
    EXPECT_EQ(log.find("Error:"), std::string::npos) << "missing and foreign files fail quietly:\n" << log;

    // The node is looked up only after both failures, and the path is checked as well, since a
    // failed load must not replace either of them.
    const SkinNode* node = properties.find_skin_node(u"Good");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(properties.get_string(node, u"id", u"?"), u"g");
    EXPECT_EQ(properties.skin_path(), from_utf8(good));
}

TEST_F(SkinFile, FontScaleFollowsTheDisplayDensity)
{
    struct Case { int dpi; int scale; };
    // The scale is 0 below 192 dpi, 1 from 192 and 2 from 384, where it stays however dense the
    // screen is. The values on both sides of each step are listed, and 0 stands for a display that
    // gives no density.
    const Case cases[] = { { 0, 0 }, { 96, 0 }, { 191, 0 }, { 192, 1 }, { 383, 1 }, { 384, 2 }, { 1000, 2 } };
    write_bmp("pic", 8, 8);
    std::string path = compile(read_test_source("every_kind.xml"));
    for (const auto& c : cases) {
        Properties p;
        ASSERT_TRUE(p.load_skin(from_utf8(path), display(c.dpi)));
        EXPECT_EQ(p.font_scale(), c.scale) << c.dpi;
        const SkinNode* node = p.find_skin_node(u"Every");
        int factor = 1 << c.scale;
        // Points from the skin are multiplied by 2 to the power of the scale: at 384 dpi the
        // factor is 4, and -3,5 comes back as -12,20. The caller's default is returned as it is.
        EXPECT_EQ(p.get_point(node, u"design_size", Point { 99, 99 }), (Point { -3 * factor, 5 * factor })) << c.dpi;
        EXPECT_EQ(p.get_point(node, u"missing", Point { -3, 5 }), (Point { -3, 5 })) << "defaults are not scaled";
        SkinPicture picture = p.get_picture(node, u"src", SkinPicture {});
        EXPECT_EQ(picture.a, (Point { 1 * factor, 2 * factor }));
        EXPECT_EQ(picture.d, (Point { 7 * factor, 8 * factor }));
        // There is only a plain picture here, so the shift has to make up the whole scale.
        EXPECT_EQ(picture.shift, c.scale);
        Font font = p.get_font(node, u"font", Font {});
        ASSERT_NE(font.rep(), nullptr);
        // The point size stays 10, and the factor travels beside it in the descriptor. Multiplying
        // the size as well would apply the scale twice.
        EXPECT_EQ(font.rep()->descriptor().scale, factor);
        EXPECT_EQ(font.rep()->descriptor().size, 10);
    }
}

// A picture carried in sets ("@2x", "@4x" beside the plain one) is drawn from the densest set
// the screen can use, pixel for pixel where the set matches the screen and doubled only where
// it does not; a set whose size is no whole multiple of its density is passed over. The
// corners stay those of the plain picture, scaled as ever.
TEST_F(SkinFile, APictureSetServesTheScreenItWasMadeFor)
{
    // Each pixel names its set (high byte) and its place (low byte).
    auto named = [](int set) { return [set](int x, int y) { return static_cast<uint16_t>(set << 12 | y << 4 | x); }; };
    // A pixel's value is its set in the top four bits, then y, then x in four bits each: set 2 at
    // x 3, y 1 gives 0x2013. This works for sides up to 16 pixels and lets a wrong set or a
    // shifted pixel show in the value itself.
    write_picture("pic", 2, 2, named(1));
    write_picture("pic@2x", 4, 4, named(2));
    std::string path = compile(R"(<skin><node name="A" src="pic"/></skin>)");
    // Put beside the compiled skin (skinc refuses it): not 4 x 4 design pixels, passed over.
    write_picture("pic@4x", 7, 8, named(4));
    struct Case {
        int dpi;
        int set;      // whose pixels are drawn
        int shift;    // and how many times each is repeated
        int density;  // of the picture drawn
    };
    auto draw_and_check = [&](const Case& c) {
        SCOPED_TRACE(c.dpi);
        // A new Properties for every call reads the picture files again, which the last step needs
        // after it replaces one of them.
        Properties p;
        ASSERT_TRUE(p.load_skin(from_utf8(path), display(c.dpi)));
        SkinPicture picture = p.get_picture(p.find_skin_node(u"A"), u"src", SkinPicture {});
        // The picture is 2 x 2 in design pixels, so it covers 2, 4 or 8 screen pixels a side.
        // Corner D follows that size even if a denser set supplies the pixels.
        int screen = 2 << p.font_scale();
        EXPECT_EQ(picture.d, (Point { screen, screen }));
        EXPECT_EQ(picture.shift, c.shift);
        EXPECT_EQ(picture.picture->density(), c.density);
        RenderSurface target({ screen, screen });
        picture.draw(target, { 0, 0 }, { screen, screen }, CopyBlender());
        // Each source pixel covers a square of 1 << shift pixels. At 384 dpi with only the @2x set
        // usable, screen pixel 5,2 comes from source pixel 2,1.
        for (int y = 0; y < screen; ++y)
            for (int x = 0; x < screen; ++x)
                ASSERT_EQ(target.view()->at(x, y), named(c.set)(x >> c.shift, y >> c.shift)) << x << "," << y;
    };
    // Density counts doublings, so shift and density add up to the font scale: 0+0, 0+1 and 1+1.
    // The 7 x 8 file is passed over at 384 dpi, which leaves the @2x set to be doubled once.
    for (const Case& c : { Case { 96, 1, 0, 0 }, Case { 192, 2, 0, 1 }, Case { 384, 2, 1, 1 } })
        draw_and_check(c);
    // Now the file is 8 x 8, four times the plain size, and is drawn pixel for pixel.
    write_picture("pic@4x", 8, 8, named(4));
    draw_and_check({ 384, 4, 0, 2 });
}

TEST_F(SkinFile, EveryPropertyComesBackFromTheCompiler)
{
    write_bmp("pic", 8, 8);
    ASSERT_TRUE(properties.load_skin(from_utf8(compile(read_test_source("every_kind.xml"))), display()));
    const SkinNode* node = properties.find_skin_node(u"Every");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(properties.get_string(node, u"type", u"?"), u"node");
    EXPECT_EQ(properties.get_string(node, u"id", u"?"), u"root");
    EXPECT_EQ(properties.get_string(node, u"text", u"?"), u"Hello");
    // An empty string that is present comes back empty; the default is only for a property that is
    // absent.
    EXPECT_EQ(properties.get_string(node, u"empty", u"?"), u"");
    EXPECT_EQ(properties.get_string(node, u"unicode", u"?"), u"Zürich Москва");
    EXPECT_EQ(properties.get_integer(node, u"cache", 0), 1);
    EXPECT_EQ(properties.get_integer(node, u"cache_alpha", 0), -7);
    EXPECT_EQ(properties.get_integer(node, u"big", 0), 2147483647);
    EXPECT_EQ(properties.get_integer(node, u"small", 0), INT32_MIN);
    EXPECT_EQ(properties.get_point(node, u"border_min", Point {}), (Point { 4, 6 }));
    // Point components fill the signed 16-bit range, the same limits the compiler enforces.
    EXPECT_EQ(properties.get_point(node, u"far", Point {}), (Point { -32768, 32767 }));
    EXPECT_EQ(properties.get_color(node, u"color", Color {}), (Color { 0x10, 0xFF, 0x80, 255 }));
    // The name text also holds a string in this node. Properties are looked up by kind and name
    // together, so the two do not collide.
    EXPECT_EQ(properties.get_color(node, u"text", Color {}), (Color { 1, 2, 3, 255 }));
    SkinPicture picture = properties.get_picture(node, u"src", SkinPicture {});
    EXPECT_EQ(picture.a, (Point { 1, 2 }));
    EXPECT_EQ(picture.b, (Point { 3, 4 }));
    EXPECT_EQ(picture.c, (Point { 5, 6 }));
    EXPECT_EQ(picture.d, (Point { 7, 8 }));
    EXPECT_TRUE(picture.flag);
    EXPECT_EQ(picture.shift, 0);
    EXPECT_EQ(picture.picture->size(), (Size { 8, 8 }));
    Font font = properties.get_font(node, u"font", Font {});
    ASSERT_NE(font.rep(), nullptr);
    EXPECT_EQ(font.rep()->descriptor().face, u"Arial");
    EXPECT_TRUE(font.rep()->descriptor().bold);
    EXPECT_FALSE(font.rep()->descriptor().italic);
    EXPECT_TRUE(font.rep()->descriptor().underline);

    ASSERT_EQ(properties.child_count(node), 1);
    const SkinNode* child = properties.child(node, 0);
    EXPECT_EQ(properties.get_string(child, u"type", u"?"), u"text");
    EXPECT_EQ(properties.get_string(child, u"anchor_x", u"?"), u"MIN_SIDE");
    EXPECT_TRUE(properties.has_integers_or_fonts(child));
    EXPECT_FALSE(properties.has_points(child));
    EXPECT_TRUE(properties.has_points(node));
    // An index equal to the child count gives null, not a read past the end.
    EXPECT_EQ(properties.child(node, 1), nullptr);
}

TEST_F(SkinFile, AKindIsInvisibleToTheGetterOfAnother)
{
    ASSERT_TRUE(properties.load_skin(from_utf8(compile(R"(<skin><node name="N" text="abc" int.n="5"/></skin>)")), display()));
    const SkinNode* node = properties.find_skin_node(u"N");
    Color fallback { 9, 8, 7, 6 };
    // Neither value is converted: the string abc is not parsed as a colour or a number, and the
    // integer 5 is not turned into text. The getter falls back as if the name were absent, and a
    // null node is treated in the same way.
    EXPECT_EQ(properties.get_color(node, u"text", fallback), fallback);
    EXPECT_EQ(properties.get_integer(node, u"text", -1), -1);
    EXPECT_EQ(properties.get_string(node, u"n", u"none"), u"none");
    EXPECT_EQ(properties.get_point(node, u"n", Point { 1, 2 }), (Point { 1, 2 }));
    EXPECT_EQ(properties.get_string(nullptr, u"text", u"none"), u"none");
}

TEST_F(SkinFile, NamesCompareByCodeUnit)
{
    // The tree must find every name, including those that differ only in case or are prefixes.
    const char* names[] = { "btn", "btnBack", "Btn", "BTN", "b", "btnBac", "zeta", "Alpha", "_", "btn2", "Ю" };
    std::string source = "<skin>";
    for (const char* name : names)
        source += std::string("<node name=\"") + name + "\" id=\"" + name + "\"/>";
    source += "</skin>";
    ASSERT_TRUE(properties.load_skin(from_utf8(compile(source)), display()));
    // Each node carries its own name as id, so a look-up that ends at the wrong node is caught,
    // not just one that finds nothing.
    for (const char* name : names) {
        const SkinNode* node = properties.find_skin_node(from_utf8(name));
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(properties.get_string(node, u"id", u""), from_utf8(name));
    }
    // Neither a prefix of stored names nor a stored name with something added may match.
    EXPECT_EQ(properties.find_skin_node(u"bt"), nullptr);
    EXPECT_EQ(properties.find_skin_node(u"btnBackX"), nullptr);

    // The sign is that of the first argument against the stored name. Capital B is 0x42 and small
    // b is 0x62, so Btn comes first; a prefix comes before the longer name. The tree walk relies
    // on this order to choose its side.
    EXPECT_LT(compare_skin_name(u"Btn", reinterpret_cast<const uint8_t*>(u"btn")), 0);
    EXPECT_LT(compare_skin_name(u"btn", reinterpret_cast<const uint8_t*>(u"btnBack")), 0);
    EXPECT_GT(compare_skin_name(u"btnBack", reinterpret_cast<const uint8_t*>(u"btn")), 0);
    EXPECT_EQ(compare_skin_name(u"btn", reinterpret_cast<const uint8_t*>(u"btn")), 0);
}

TEST_F(SkinFile, FontDescriptionsKeepWhatParses)
{
    struct Case { const char16_t* text; int size; bool bold, italic, underline; const char16_t* face; };
    // Fields are read in the order size, bold, italic, underline, face. Reading stops at the first
    // one that is not a number, and the rest keep their defaults of 12, plain and Tahoma. Once all
    // four numbers are read, the face is whatever remains, even nothing: "9" keeps Tahoma while
    // "11 0 0 0" has an empty face. Any number but 0 switches a style on, and a size too large for
    // an int becomes 2147483647.
    const Case cases[] = {
        { u"10 1 0 1 Arial", 10, true, false, true, u"Arial" },
        { u"9", 9, false, false, false, u"Tahoma" },
        { u"11 0 0 0", 11, false, false, false, u"" },
        { u"11 0 0 0 ", 11, false, false, false, u"" },
        { u"+12 -1 +0 2 DejaVu Sans Mono", 12, true, false, true, u"DejaVu Sans Mono" },
        { u"  8\t1\t1", 8, true, true, false, u"Tahoma" },
        { u"x 1 1 1 Arial", 12, false, false, false, u"Tahoma" },
        { u"14 bold", 14, false, false, false, u"Tahoma" },
        { u"", 12, false, false, false, u"Tahoma" },
        { u"99999999999 0 0 0 F", 2147483647, false, false, false, u"F" },
    };
    for (const auto& c : cases) {
        FontDescriptor d = parse_font_description(c.text);
        EXPECT_EQ(d.size, c.size) << to_utf8(c.text);
        EXPECT_EQ(d.bold, c.bold) << to_utf8(c.text);
        EXPECT_EQ(d.italic, c.italic) << to_utf8(c.text);
        EXPECT_EQ(d.underline, c.underline) << to_utf8(c.text);
        EXPECT_EQ(d.face, String(c.face)) << to_utf8(c.text);
        EXPECT_EQ(d.scale, 1);
    }
}

TEST_F(SkinFile, AMissingPictureBecomesTheDefaultPicture)
{
    write_bmp("one", 4, 4);
    write_bmp("two", 5, 5);
    // There is no file called three. The source compiles because its corners are written out; a
    // picture without corners needs its file at compile time.
    std::string path = compile(R"(<skin><node name="P" src="one" mask="two"
        highlight="three 0,0 0,0 2,2 2,2"/></skin>)");
    enable_log();
    ASSERT_TRUE(properties.load_skin(from_utf8(path), display()));
    const SkinNode* node = properties.find_skin_node(u"P");
    EXPECT_EQ(properties.get_picture(node, u"src", SkinPicture {}).picture->size(), (Size { 4, 4 }));
    EXPECT_EQ(properties.get_picture(node, u"mask", SkinPicture {}).picture->size(), (Size { 5, 5 }));
    EXPECT_TRUE(properties.get_picture(node, u"highlight", SkinPicture {}).is_default());
    std::string log = log_text();
    EXPECT_NE(log.find("load_565 "), std::string::npos) << log;
    // The first and last match differ only if the line occurs at least twice, so loading is timed
    // per picture and not once for all.
    EXPECT_NE(log.find("picture load time="), log.rfind("picture load time=")) << log;
    EXPECT_NE(log.find("{three}"), std::string::npos) << log;
}

TEST_F(SkinFile, PictureNamesStayInsideTheSkinFolder)
{
    // A hand-made skin whose picture name climbs out of its folder: the picture is refused
    // (as if missing) and the skin still loads.
    std::vector<uint8_t> image = compile_image(R"(<skin><node name="P" highlight="abcdefgh 0,0 0,0 1,1 1,1"/></skin>)");
    const char16_t* climbing = u"../../x";
    // The only picture name is the first text in the string area, so the header word leads
    // straight to it. The assertion stops the test if that layout changes, before the bytes are
    // overwritten.
    uint32_t area = read_u32(image.data() + 4 * word_string_area);
    ASSERT_EQ(read_skin_name(image.data() + area), u"abcdefgh");
    // Seven units, 14 bytes, are copied without their terminator, and the y at byte 14 replaces
    // the h. The new name is again eight units long, so the old terminator and all later offsets
    // stay valid.
    std::memcpy(image.data() + area, climbing, 2 * 7);
    put_u16(image, area + 14, u'y');
    write_bmp("../../x", 2, 2);
    enable_log();
    ASSERT_TRUE(properties.load_skin(from_utf8(write_image(image)), display()));
    EXPECT_TRUE(properties.get_picture(properties.find_skin_node(u"P"), u"highlight", SkinPicture {}).is_default());
    // A picture that is merely missing also ends as the default one, so only this log line shows
    // that the name itself was refused.
    EXPECT_NE(log_text().find("picture name refused {../../xy}"), std::string::npos) << log_text();

    // The rule the loader and the compiler share, with both separators.
    struct Case { const char16_t* name; bool safe; };
    // Two dots count only as a whole path component: a..b and ..x/y pass, while a/.. does not.
    // Both slashes separate components, because a backslash would otherwise slip a climbing name
    // through. An empty name, a leading separator, a percent variable and a drive colon are
    // refused too.
    const Case cases[] = {
        { u"sun", true }, { u"icons/sun", true }, { u"icons\\sun", true }, { u"a..b", true }, { u"..x/y", true },
        { u"", false }, { u"/etc/passwd", false }, { u"\\share", false }, { u"%app_path%/x", false },
        { u"c:x", false }, { u"..", false }, { u"a/../b", false }, { u"a\\..\\b", false }, { u"a/..", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_safe_picture_name(c.name), c.safe) << to_utf8(c.name);
}

TEST_F(SkinFile, DamagedSkinsFailToLoad)
{
    write_bmp("pic", 8, 8);
    const std::vector<uint8_t> good = compile_image(R"(<skin>
        <node name="A" id="a" text="t" font="10 0 0 0 Tahoma" src="pic" int.x="1" int.y="2"><node id="c"/></node>
        <node name="B" id="b"/><node name="C" id="c"/></skin>)");
    ASSERT_TRUE(properties.load_skin(from_utf8(write_image(good, "good.skin")), display()));

    // Finds the record of "A" and its first child by walking the tree as the loader does.
    uint32_t root = read_u32(good.data() + 4 * word_tree_root);
    // Returns 0 when the name is not in the tree, which cannot be a real record because the header
    // lies there. A negative order goes to the entry at +0, a positive one to the entry at +4.
    auto record_of = [&](const char16_t* name) -> uint32_t {
        for (uint32_t entry = root; entry != no_offset;) {
            int order = compare_skin_name(name, good.data() + read_u32(good.data() + entry + 8));
            if (order == 0)
                return entry + tree_entry_size;
            entry = read_u32(good.data() + entry + (order < 0 ? 0 : 4));
        }
        return 0;
    };
    uint32_t a = record_of(u"A");
    ASSERT_NE(a, 0u);
    // The first child's offset directly follows the record header.
    uint32_t child = read_u32(good.data() + a + record_header_size);

    struct Case { const char* what; std::function<void(std::vector<uint8_t>&)> damage; };
    // Each case breaks one rule. The 16-bit offsets in a record lead to the integers at +0, the
    // fonts at +2, the strings at +6 and the pictures at +8, with the end of the tables at +12.
    // Moving the font table by 2 leaves 18 bytes for two integers of 8, which is no whole number
    // of entries. The index cases use 7, 900 and 3, all beyond the one font, the few strings and
    // the one picture of this skin.
    const Case cases[] = {
        { "cut in the middle", [](auto& image) { image.resize(image.size() / 2); } },
        { "bad magic", [](auto& image) { image[0] ^= 1; } },
        { "string area past the end", [](auto& image) { put_u32(image, 4 * word_string_area, static_cast<uint32_t>(image.size())); } },
        { "string count past the end", [](auto& image) { put_u32(image, 4 * word_string_count, 0x7FFFFFFF); } },
        { "tree root past the end", [](auto& image) { put_u32(image, 4 * word_tree_root, static_cast<uint32_t>(image.size()) - 4); } },
        { "tree root unaligned", [root](auto& image) { put_u32(image, 4 * word_tree_root, root + 2); } },
        { "name tree loops", [root](auto& image) { put_u32(image, root, root); } },
        { "node name past the end", [root](auto& image) { put_u32(image, root + 8, 0xFFFFFF00u); } },
        { "child offset past the end", [a](auto& image) { put_u32(image, a + record_header_size, 0x7FFFFFF0u); } },
        { "child contains itself", [a](auto& image) { put_u32(image, a + record_header_size, a); } },
        { "child record past the end", [child](auto& image) { image.resize(child + 8); } },
        { "table end past the end", [a](auto& image) { put_u16(image, a + 12, static_cast<uint16_t>(read_u16(image.data() + a + 10) + 8 * 4000)); } },
        { "tables out of order", [a](auto& image) { put_u16(image, a + 2, static_cast<uint16_t>(read_u16(image.data() + a) - 8)); } },
        { "table not whole entries", [a](auto& image) { put_u16(image, a + 2, static_cast<uint16_t>(read_u16(image.data() + a + 2) + 2)); } },
        { "unsorted table", [a](auto& image) {
              // The two integer entries "x" and "y" trade names.
              uint32_t table = a + read_u16(image.data() + a);
              uint16_t first = read_u16(image.data() + table);
              put_u16(image, table, read_u16(image.data() + table + 8));
              put_u16(image, table + 8, first);
          } },
        { "property name past the end", [a](auto& image) { put_u16(image, a + read_u16(image.data() + a), 0xFFFE); } },
        { "font index out of range", [a](auto& image) { put_u32(image, a + read_u16(image.data() + a + 2) + 4, 7); } },
        { "string index out of range", [a](auto& image) { put_u16(image, a + read_u16(image.data() + a + 6) + 2, 900); } },
        { "picture index out of range", [a](auto& image) { image[a + read_u16(image.data() + a + 8) + 18] = 3; } },
    };
    enable_log();
    for (const auto& c : cases) {
        // Damage goes into a copy, so the faults do not add up. The skin loaded at the start must
        // survive every failure, which is why node B is looked up each time.
        std::vector<uint8_t> image = good;
        c.damage(image);
        EXPECT_FALSE(properties.load_skin(from_utf8(write_image(image)), display())) << c.what;
        EXPECT_EQ(properties.get_string(properties.find_skin_node(u"B"), u"id", u""), u"b") << c.what;
    }
    // A file that has the magic but is damaged inside says why.
    EXPECT_NE(log_text().find("] is damaged: the name tree loops at offset"), std::string::npos) << log_text();
}

TEST_F(SkinFile, SharedChildRecordsCannotMultiplyATree)
{
    // A chain of records, each holding its successor twice, would build 2^depth nodes.
    std::string source = "<skin><node name=\"R\">";
    // Thirty nested nodes are opened and each is closed after an empty node, so each but the
    // innermost has two children: the next node and an empty one. With R that makes 61 nodes.
    for (int i = 0; i < 30; ++i)
        source += "<node>";
    for (int i = 0; i < 30; ++i)
        source += "<node/></node>";
    source += "</node></skin>";
    std::vector<uint8_t> image = compile_image(source);
    SkinImageLayout layout;
    std::string error;
    // The image has to pass before it is changed, or the failure below would prove nothing.
    ASSERT_TRUE(check_skin_image(image.data(), image.size(), layout, error)) << error;
    // Point every second child slot at the first child of the same record.
    uint32_t record = read_u32(image.data() + 4 * word_tree_root) + tree_entry_size;
    // The walk follows the first child down to a record that has none. Only slots of records with
    // two children are redirected, so R and the innermost node are left alone. Every offset still
    // points at a valid record and no record contains itself.
    while (read_u16(image.data() + record + 14) > 0) {
        uint32_t first = read_u32(image.data() + record + record_header_size);
        if (read_u16(image.data() + record + 14) == 2)
            put_u32(image, record + record_header_size + 4, first);
        record = first;
    }
    // The nodes now double over 29 levels, so the innermost one would be reached 2^29 times, over
    // 500 million. Range and loop checks do not catch this; a limit on the number of nodes does.
    EXPECT_FALSE(check_skin_image(image.data(), image.size(), layout, error));
    EXPECT_NE(error.find("nodes"), std::string::npos) << error;
}

namespace {

// Appends its number to a shared list at each reload, so the list shows who was called and in what
// order. Creating it is enough to be called, since the SkinListener base ties it to the
// Properties. It keeps only a reference to the list, which therefore has to outlive it.
class RecordingListener : public SkinListener {
public:
    RecordingListener(Properties& properties, std::vector<int>& calls, int number)
        : SkinListener(properties)
        , m_calls(calls)
        , m_number(number)
    {
    }
    void on_reload_skin(Properties&) override { m_calls.push_back(m_number); }

private:
    std::vector<int>& m_calls;
    int m_number;
};

}

TEST_F(SkinFile, ListenersHearReloadsInOrderUntilTheyGo)
{
    std::vector<int> calls;
    auto first = std::make_unique<RecordingListener>(properties, calls, 1);
    auto second = std::make_unique<RecordingListener>(properties, calls, 2);
    auto third = std::make_unique<RecordingListener>(properties, calls, 3);
    enable_log();
    // The listeners are called in the order in which they were created.
    properties.impl().send_reload_skin();
    EXPECT_EQ(calls, (std::vector<int> { 1, 2, 3 }));
    EXPECT_NE(log_text().find("PropertiesImpl::send_reload_skin the rest time="), std::string::npos) << log_text();
    // Destroying a listener takes it off the list, and the others keep their order.
    second.reset();
    calls.clear();
    properties.impl().send_reload_skin();
    EXPECT_EQ(calls, (std::vector<int> { 1, 3 }));

    // A listener that outlives its Properties is told so and does not reach back.
    auto outliving = std::make_unique<Properties>();
    RecordingListener late(*outliving, calls, 4);
    EXPECT_EQ(late.properties(), outliving.get());
    // The Properties goes first here. Its end has to clear the pointer held by the listener, whose
    // own destructor runs later and would otherwise reach into freed memory.
    outliving.reset();
    EXPECT_EQ(late.properties(), nullptr);
}

namespace {

// A pipe or a device placed under the name of a skin or of one of its pictures is neither
// waited for nor read without end: the skin fails to load, the picture is the default one.
TEST_F(SkinFile, APipeOrADeviceIsNeitherASkinNorAPicture)
{
    write_bmp("one", 4, 4);
    write_bmp("three", 4, 4);
    write_bmp("four", 4, 4);
    // All three files must be ordinary pictures while the skin is compiled; two are exchanged
    // afterwards, so that only the loader meets the pipe and the device.
    std::string path = compile(R"(<skin><node name="P" src="one" mask="three" highlight="four 0,0 0,0 2,2 2,2"/></skin>)");
    std::filesystem::remove(skin_folder() + "/three.bmp");
    std::filesystem::remove(skin_folder() + "/four.bmp");
    ASSERT_EQ(mkfifo((skin_folder() + "/three.bmp").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", skin_folder() + "/four.bmp");
    const std::string pipe = skin_folder() + "/pipe.skin";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", skin_folder() + "/zero.skin");

    // Opening a pipe for reading normally blocks until a writer comes, and /dev/zero has no end,
    // so a wrong loader would hang. The loads run on another thread to keep the test able to
    // notice. Until that thread is done, properties must not be touched here.
    auto loading = std::async(std::launch::async, [&] {
        bool pipe_loaded = properties.load_skin(from_utf8(pipe), display());
        bool zero_loaded = properties.load_skin(from_utf8(skin_folder() + "/zero.skin"), display());
        bool loaded = properties.load_skin(from_utf8(path), display());
        return std::vector<bool> { pipe_loaded, zero_loaded, loaded };
    });
    if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        for (const char* name : { "/pipe.skin", "/three.bmp" }) {
            // Opening the pipe for reading and writing gives a blocked reader the writer it waits
            // for, and closing it again ends the input. O_NONBLOCK keeps this call itself from
            // waiting.
            int other_end = open((skin_folder() + name).c_str(), O_RDWR | O_NONBLOCK);
            if (other_end >= 0)
                close(other_end);
        }
        // The other thread uses the fixture and the locals of this test by reference, so it must
        // finish before the failure returns from the function.
        loading.wait();
        FAIL() << "loading waited for a pipe";
    }
    // The results stand in the order of the loads: pipe, device, then the real skin, which loads
    // although two of its pictures cannot be read.
    EXPECT_EQ(loading.get(), (std::vector<bool> { false, false, true }));
    const SkinNode* node = properties.find_skin_node(u"P");
    EXPECT_EQ(properties.get_picture(node, u"src", SkinPicture {}).picture->size(), (Size { 4, 4 }));
    EXPECT_TRUE(properties.get_picture(node, u"mask", SkinPicture {}).is_default());
    EXPECT_TRUE(properties.get_picture(node, u"highlight", SkinPicture {}).is_default());
}

}
