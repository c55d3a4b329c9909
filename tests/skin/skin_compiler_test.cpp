// The skin compiler: what it refuses and how it says so, the layout rules of what it writes,
// and the skinc program itself.

#include "tests/skin/SkinFixture.h"

#include "skin/SkinFormat.h"
#include "tools/skinc/SkinCompiler.h"

using namespace skin_format;

// Adds to the skin fixture a way to compile a source that must fail and to read back what was said
// about it. The tests below check fault messages through errors_of, read the byte layout straight
// out of a compiled image, and run skinc as a separate process, judging it by its exit code and by
// what it prints to stderr.
class SkinCompilerTest : public SkinFixture {
protected:
    // The messages of a source that must not compile, one per line.
    std::string errors_of(const std::string& source)
    {
        // The compiler is given the skin folder to look for pictures, so a test has to write its
        // pictures before it calls errors_of. The expectation below is non-fatal: if a source
        // compiles after all, the source is printed and whatever messages exist still go back to
        // the caller.
        SkinCompiler compiler(skin_folder());
        std::vector<uint8_t> image;
        EXPECT_FALSE(compiler.compile_text("faulty.xml", source, image)) << source;
        std::string text;
        for (const auto& line : compiler.errors())
            text += line + "\n";
        return text;
    }
};

TEST_F(SkinCompilerTest, FaultsNameTheFileLineAndAttribute)
{
    // Of the set files only sets@4x is wrong: 4 times 10 x 8 is 40 x 32 and the file is 40 x 30,
    // while sets@2x fits at 20 x 16. The size of pic matters for the corner cases: D may lie on
    // the far edge, so 10,8 is within the picture and 11,8 is not.
    write_bmp("pic", 10, 8);
    write_bmp("deep", 4, 4);
    write_bmp("sets", 10, 8);
    write_bmp("sets@2x", 20, 16);
    write_bmp("sets@4x", 40, 30);
    struct Case { const char* source; const char* message; };
    const Case cases[] = {
        { "<skin>\n<node name=\"A\"\n   colour=\"#FFFFFF\"/></skin>", "faulty.xml:3: attribute 'colour': unknown attribute" },
        { "<skin>\n<node name=\"A\" border_min=\"4\"/></skin>", "faulty.xml:2: attribute 'border_min': expected a point" },
        { "<skin>\n<node name=\"A\" border_min=\"4 40000\"/></skin>", "faulty.xml:2: attribute 'border_min': point components must lie in" },
        { "<skin>\n<node name=\"A\" color=\"#12345\"/></skin>", "faulty.xml:2: attribute 'color': expected a colour" },
        { "<skin>\n<node name=\"A\" color=\"1 2 256\"/></skin>", "faulty.xml:2: attribute 'color': expected a colour" },
        { "<skin>\n<node name=\"A\" cache=\"yes\"/></skin>", "faulty.xml:2: attribute 'cache': expected an integer" },
        { "<skin>\n<node name=\"A\" cache=\"4294967296\"/></skin>", "faulty.xml:2: attribute 'cache': expected an integer" },
        { "<skin>\n<node name=\"A\" font=\"Tahoma 12\"/></skin>", "faulty.xml:2: attribute 'font': expected a font" },
        { "<skin>\n<node name=\"A\" font=\"12 1 0 0\"/></skin>", "faulty.xml:2: attribute 'font': the font \"12 1 0 0\" names no face" },
        { "<skin>\n<node name=\"A\" anchor_x=\"MINSIDE\"/></skin>", "faulty.xml:2: attribute 'anchor_x': \"MINSIDE\" is not one of MIN_SIDE" },
        { "<skin>\n<node name=\"A\" halign=\"left\"/></skin>", "faulty.xml:2: attribute 'halign': \"left\" is not one of LEFT" },
        { "<skin>\n<node name=\"A\" bind_key=\"enter\"/></skin>", "faulty.xml:2: attribute 'bind_key': \"enter\" is not a key name" },
        { "<skin>\n<node name=\"A\" visibility_animation=\"fade\"/></skin>", "faulty.xml:2: attribute 'visibility_animation': \"fade\" is not one of scale" },
        { "<skin>\n<node name=\"A\" delay=\"soon\"/></skin>", "faulty.xml:2: attribute 'delay': expected a number of seconds" },
        { "<skin>\n<node name=\"A\" src=\"missing\"/></skin>", "faulty.xml:2: attribute 'src': the picture file" },
        { "<skin>\n<node name=\"A\" src=\"pic 0,0 2,2 1,1 10,8\"/></skin>", "faulty.xml:2: attribute 'src': the corners must satisfy A <= B <= C <= D on x" },
        { "<skin>\n<node name=\"A\" src=\"pic 0,0 2,2 8,8 11,8\"/></skin>", "faulty.xml:2: attribute 'src': corner D (11,8) lies outside the 10 x 8 picture pic" },
        { "<skin>\n<node name=\"A\" src=\"pic 0,0 2,2 8,8 10,8 flags\"/></skin>", "faulty.xml:2: attribute 'src': the word after the four corners can only be \"flag\"" },
        { "<skin>\n<node name=\"A\" src=\"sets\"/></skin>", "faulty.xml:2: attribute 'src': the picture set sets@4x is 40 x 30, not 4 times the 10 x 8 picture sets" },
        { "<skin>\n<node name=\"A\" src=\"../deep\"/></skin>", "faulty.xml:2: attribute 'src': the picture file \"../deep\" must be a name relative" },
        { "<skin>\n<node name=\"A\" number.x=\"1\"/></skin>", "faulty.xml:2: attribute 'number.x': unknown kind 'number'" },
        { "<skin>\n<node name=\"A\" text=\"a\" string.text=\"b\"/></skin>", "faulty.xml:2: attribute 'text': given twice as string" },
        { "<skin>\n<node name=\"A\">\n<node name=\"B\"/></node></skin>", "faulty.xml:3: attribute 'name': only top-level nodes have a name" },
        { "<skin>\n<node id=\"A\"/></skin>", "faulty.xml:2: attribute 'name': a top-level node needs a name" },
        { "<skin>\n<node name=\"A\"/>\n<text name=\"A\"/></skin>", "faulty.xml:3: attribute 'name': the node name 'A' is already used on line 2" },
        { "<skin>\n<node name=\"A\">\n<txet/></node></skin>", "faulty.xml:3: unknown node type <txet>" },
        { "<skin>\n<node name=\"A\">\n<text type=\"image\"/></node></skin>", "faulty.xml:3: attribute 'type': only <node> takes a type" },
        { "<skin>\n<node name=\"A\">hello</node></skin>", "faulty.xml:2: text is not allowed between elements" },
        { "<skins/>", "faulty.xml:1: the top element must be <skin>" },
        { "<skin>\n<node name=\"A\">\n</skin>", "faulty.xml:3: the source is not well-formed XML" },
    };
    // A fresh compiler takes each source, so no case sees the messages of another. Extra messages
    // beside the expected one are tolerated. Source and output are printed because the failing
    // line of the test is the same for every case.
    for (const auto& c : cases) {
        std::string errors = errors_of(c.source);
        EXPECT_NE(errors.find(c.message), std::string::npos) << "source: " << c.source << "\nerrors: " << errors;
    }
}

TEST_F(SkinCompilerTest, ReportsEveryFaultOfASourceInOneRun)
{
    std::string errors = errors_of("<skin>\n<node name=\"A\" cache=\"x\"\n color=\"y\">\n<node point.p=\"z\"/></node></skin>");
    EXPECT_NE(errors.find("faulty.xml:2: attribute 'cache'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("faulty.xml:3: attribute 'color'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("faulty.xml:4: attribute 'point.p'"), std::string::npos) << errors;
}

TEST_F(SkinCompilerTest, WritesTheLayoutTheLoaderReadsInPlace)
{
    write_bmp("pic", 10, 8);
    std::vector<uint8_t> image = compile_image(R"(<skin>
      <node name="Zeta" id="z" text="a" src="pic" color="#010203" font="8 0 0 0 Tahoma" border_min="1 2" cache="1">
        <text id="t1" text="b"/><image id="i1" src="pic"/></node>
      <node name="Alpha" id="a" text="a"/>
      <node name="Mid" id="m"/>
    </skin>)");
    SkinImageLayout layout;
    std::string error;
    ASSERT_TRUE(check_skin_image(image.data(), image.size(), layout, error)) << error;
    EXPECT_EQ(layout.picture_count, 1u);
    EXPECT_EQ(layout.font_count, 1u);
    // Strings are shared: "a" once for both nodes, the types once each.
    EXPECT_EQ(layout.string_count, 9u) << "node text image z a b t1 i1 m";
    // Picture names are not among the nine strings counted above, yet they share the offset table
    // and come first in it, so the only picture is found at index 0.
    EXPECT_EQ(read_skin_name(image.data() + layout.strings[0]), u"pic");

    // The tree root is the middle name; its children are the smaller and the larger one.
    uint32_t root = read_u32(image.data() + 4 * word_tree_root);
    EXPECT_EQ(root % 4, 0u);
    // A tree entry holds 32-bit offsets from the start of the image: the smaller name's entry at
    // +0, the larger one's at +4 and the name at +8. The source order is Zeta, Alpha, Mid, so
    // inserting names as they come would put Zeta on top; finding Mid there shows a balanced tree.
    EXPECT_EQ(read_skin_name(image.data() + read_u32(image.data() + root + 8)), u"Mid");
    uint32_t left = read_u32(image.data() + root);
    uint32_t right = read_u32(image.data() + root + 4);
    EXPECT_EQ(read_skin_name(image.data() + read_u32(image.data() + left + 8)), u"Alpha");
    EXPECT_EQ(read_skin_name(image.data() + read_u32(image.data() + right + 8)), u"Zeta");

    // Every property name lies within the first 64 KiB (here: right after the header).
    uint32_t zeta = right + tree_entry_size;
    // The record begins with 16-bit table offsets counted from the record itself. The first leads
    // to the integers, where cache is the only entry. An entry starts with its name's offset,
    // counted from the start of the image and only 16 bits wide, hence the 65536 limit.
    uint32_t first_name = read_u16(image.data() + zeta + read_u16(image.data() + zeta));
    EXPECT_GE(first_name, header_size);
    EXPECT_LT(first_name, 65536u);
    // Child records lie on 4-byte boundaries.
    EXPECT_EQ(read_u16(image.data() + zeta + 14), 2);
    // The count at +14 is followed, after the record header, by one 32-bit offset per child, again
    // counted from the start of the image.
    EXPECT_EQ(read_u32(image.data() + zeta + record_header_size) % 4, 0u);
    EXPECT_EQ(read_u32(image.data() + zeta + record_header_size + 4) % 4, 0u);
}

TEST_F(SkinCompilerTest, PropertyNamesBeyondTheFirst64KiBAreRefused)
{
    // The names must differ, or they would be refused as given twice. Each has at least 37
    // characters, which is 74 bytes in 16-bit units, so 1200 of them need at least 88,800 bytes
    // and overrun the reach of a 16-bit offset.
    std::string source = "<skin><node name=\"A\"";
    for (int i = 0; i < 1200; ++i)
        source += " int.a_property_name_that_is_rather_long_" + std::to_string(i) + "=\"1\"";
    source += "/></skin>";
    std::string errors = errors_of(source);
    EXPECT_NE(errors.find("more than the 65,536 that property tables can reach"), std::string::npos) << errors;
}

TEST_F(SkinCompilerTest, TheProgramCompilesAndReports)
{
    std::string skinc = std::string(WEATHER_TOOLS_DIR) + "/skinc";
    write_bmp("pic", 4, 4);
    std::string good = skin_folder() + "/good.xml";
    TestFolders::write_file(good, "<skin><node name=\"A\" src=\"pic\"/></skin>");
    std::string output = skin_folder() + "/good.skin";
    std::string messages = m_folders.temp() + "/messages.txt";
    // No picture folder is passed here, and pic is still found beside the source. Exit codes tell
    // the outcomes apart: 0 for success, 1 for a faulty source, 2 for wrong usage or an output
    // that cannot be written.
    EXPECT_EQ(run_command(shell_quoted(skinc) + " " + shell_quoted(good) + " " + shell_quoted(output) + " 2>" + shell_quoted(messages)), 0);
    Properties properties;
    // Loading the result proves more than the exit code does. The skin is written to the folder
    // that holds pic, where the loader looks for it.
    ASSERT_TRUE(properties.load_skin(from_utf8(output), display()));
    EXPECT_NE(properties.find_skin_node(u"A"), nullptr);

    std::string bad = skin_folder() + "/bad.xml";
    TestFolders::write_file(bad, "<skin>\n<node name=\"A\" colour=\"red\"/></skin>");
    EXPECT_EQ(run_command(shell_quoted(skinc) + " " + shell_quoted(bad) + " " + shell_quoted(skin_folder() + "/bad.skin") + " 2>" + shell_quoted(messages)), 1);
    // The message starts with the path as it was given on the command line, not just the file
    // name.
    EXPECT_NE(TestFolders::read_file(messages).find(bad + ":2: attribute 'colour'"), std::string::npos)
        << TestFolders::read_file(messages);
    EXPECT_TRUE(TestFolders::read_file(skin_folder() + "/bad.skin").empty()) << "nothing is written for a faulty source";

    EXPECT_EQ(run_command(shell_quoted(skinc) + " 2>" + shell_quoted(messages)), 2);
    EXPECT_NE(TestFolders::read_file(messages).find("usage: skinc"), std::string::npos);

    // An output that cannot be written is reported with its reason, and no skin appears.
    std::string nowhere = skin_folder() + "/missing-folder/good.skin";
    // The source is the one that compiled above, so the failure can only come from the output
    // path. It also shows that skinc does not create missing folders.
    EXPECT_EQ(run_command(shell_quoted(skinc) + " --pictures " + shell_quoted(skin_folder()) + " " + shell_quoted(good)
                  + " " + shell_quoted(nowhere) + " 2>" + shell_quoted(messages)),
        2);
    EXPECT_NE(TestFolders::read_file(messages).find(nowhere + ": cannot be written: No such file or directory"), std::string::npos)
        << TestFolders::read_file(messages);
}
