/*
 * Checks how XML documents are built, saved, loaded and read. Test documents are made node by
 * node, written as raw bytes and read through File, or parsed from text that is already UTF-16.
 * Failures are quiet: a load or lookup gives an empty object, and a failed attribute read returns
 * false and leaves its output alone. That is why lookups can be chained without a check at each
 * step, and why the tests fill outputs with marker values first. Nodes share ownership of their
 * document, and child lookup by index must hold up whatever was looked up before.
 */
#include "runtime/Xml.h"

#include "runtime/File.h"
#include "tests/support/TestFolders.h"
#include "tests/support/CalendarDates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

// Splits each UTF-16 unit into two bytes in the order asked for: U+00E9 becomes E9 00
// little-endian and 00 E9 big-endian. It adds no byte-order mark; callers put U+FEFF first in the
// text, which comes out as FF FE or FE FF.
std::string utf16(StringView text, bool big_endian)
{
    std::string bytes;
    for (char16_t unit : text) {
        char high = static_cast<char>(unit >> 8);
        char low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? high : low;
        bytes += big_endian ? low : high;
    }
    return bytes;
}

// GoogleTest builds a new fixture for each test, so each one starts with a TestFolders of its own.
class XmlTest : public ::testing::Test {
protected:
    // Writes `bytes` into the program folder and loads it through File.
    XmlDocument load_bytes(const std::string& bytes)
    {
        TestFolders::write_file(folders.app() + "/in.xml", bytes);
        File file(u"%app_path%/in.xml", File::Read);
        // The File is destroyed on return, so what callers check afterwards must not depend on it
        // still being open.
        return load(file);
    }

    String attribute(const XmlNode& node, StringView name)
    {
        // The marker tells a missing attribute from an empty one, because a failed read leaves the
        // value as it was.
        String value = u"<missing>";
        get_attribute(node, name, value);
        return value;
    }

    TestFolders folders;
};

}

TEST_F(XmlTest, SaveAndLoadRoundTripKeepsEveryText)
{
    XmlDocument document = create();
    ASSERT_FALSE(document.is_empty());
    XmlNode main = append_child(document, u"Main");
    XmlNode current = append_child(main, u"Current");
    XmlNode weathers = append_child(current, u"Weathers");
    for (int i = 0; i < 3; ++i)
        set_attribute(append_child(weathers, u"Weather"), u"code", i);
    // These are texts that a careless writer would spoil: several scripts, characters that need
    // escaping, outer blanks, an empty value and a tab. XML readers normally turn a raw tab in an
    // attribute into a blank, so it needs care to come back as a tab.
    const String texts[] = {
        u"Москва", u"Zürich", u"東京", u"a < b & c > \"d\" 'e'", u"  leading and trailing  ", u"", u"tab\there",
    };
    for (size_t i = 0; i < std::size(texts); ++i)
        set_attribute(current, widen("t" + std::to_string(i)), texts[i]);
    set_attribute(current, u"temp", -1000);
    // The half second checks that fractions survive the trip through text, not just whole seconds.
    const DateTime created = date_at(2006, 3, 15, 14, 7, 7.5);
    set_attribute(append_child(main, u"Create"), u"date", created);

    ASSERT_TRUE(save(document, u"%app_path%/downloads/_ABCD0123.xml"));
    File file(u"%app_path%/downloads/_ABCD0123.xml", File::Read);
    XmlDocument read = load(file);
    ASSERT_FALSE(read.is_empty());

    XmlNode read_main = find_child(read, u"Main");
    XmlNode read_current = find_child(read_main, u"Current");
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(attribute(read_current, widen("t" + std::to_string(i))), texts[i]) << i;
    int32_t temp = 0;
    EXPECT_TRUE(get_attribute(read_current, u"temp", temp));
    EXPECT_EQ(temp, -1000);
    DateTime date;
    EXPECT_TRUE(get_attribute(find_child(read_main, u"Create"), u"date", date));
    EXPECT_EQ(date, created);
    XmlNode read_weathers = find_child(read_current, u"Weathers");
    // The count is asserted because the loop below would say little about a list of another
    // length.
    ASSERT_EQ(child_count(read_weathers), 3);
    for (int32_t i = 0; i < 3; ++i) {
        // No stored code is -1, so a read that failed cannot pass for a good one.
        int32_t code = -1;
        EXPECT_TRUE(get_attribute(child_at(read_weathers, i), u"code", code));
        EXPECT_EQ(code, i);
    }
}

TEST_F(XmlTest, SaveReplacesTheFileWhole)
{
    XmlDocument first = create();
    // The first text is longer on purpose. Writing the second over it without shortening the file
    // would leave its tail behind and spoil the XML.
    set_attribute(append_child(first, u"Main"), u"v", u"a long first value that makes the first file longer");
    ASSERT_TRUE(save(first, u"%app_path%/settings.xml"));
    XmlDocument second = create();
    set_attribute(append_child(second, u"Main"), u"v", u"2");
    ASSERT_TRUE(save(second, u"%app_path%/settings.xml"));

    File file(u"%app_path%/settings.xml", File::Read);
    EXPECT_EQ(attribute(find_child(load(file), u"Main"), u"v"), u"2");
    // No temporary file is left beside it.
    int entries = 0;
    // Each regular file adds 1, while folders such as downloads add 0, so only settings.xml may be
    // counted.
    for (const auto& entry : std::filesystem::directory_iterator(folders.app()))
        entries += entry.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST_F(XmlTest, SaveRefusesWhatIsNotADocument)
{
    XmlDocument document = create();
    XmlNode main = append_child(document, u"Main");
    // The element belongs to a valid document, but only the document node itself can be saved. The
    // check on the disk further down shows that a refusal leaves no file behind.
    EXPECT_FALSE(save(main, u"%app_path%/node.xml"));
    EXPECT_FALSE(save(XmlNode(), u"%app_path%/empty.xml"));
    EXPECT_FALSE(std::filesystem::exists(folders.app() + "/node.xml"));
    // Saving does not create missing folders; it fails instead.
    EXPECT_FALSE(save(document, u"%app_path%/no such folder/file.xml"));
}

TEST_F(XmlTest, LoadDetectsTheEncoding)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each row holds the same element and the same text "été" in another encoding. The letter é is
    // C3 A9 in UTF-8 but the single byte E9 in ISO-8859-1 and windows-1252, so those rows rest on
    // their declaration, while the first has neither mark nor declaration.
    const Case cases[] = {
        { "UTF-8 without declaration", "<a t=\"\xC3\xA9t\xC3\xA9\"/>" },
        { "UTF-8 with declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a t=\"\xC3\xA9t\xC3\xA9\"/>" },
        { "UTF-8 with byte-order mark", "\xEF\xBB\xBF<a t=\"\xC3\xA9t\xC3\xA9\"/>" },
        { "ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a t=\"\xE9t\xE9\"/>" },
        { "latin1, lower case", "<?xml version='1.0' encoding='iso-8859-1'?><a t='\xE9t\xE9'/>" },
        { "UTF-16 little-endian with mark", utf16(u"\uFEFF<a t=\"été\"/>", false) },
        { "UTF-16 big-endian with mark", utf16(u"\uFEFF<a t=\"été\"/>", true) },
        { "windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a t=\"\xE9t\xE9\"/>" },
        { "UTF-16 with mark and declaration", utf16(u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a t=\"été\"/>", false) },
    };
    for (const Case& c : cases) {
        XmlDocument document = load_bytes(c.bytes);
        ASSERT_FALSE(document.is_empty()) << c.what;
        EXPECT_EQ(attribute(find_child(document, u"a"), u"t"), u"été") << c.what;
    }
}

TEST_F(XmlTest, LoadConvertsCodePagesTheDeclarationNames)
{
    // "Погода" in two Cyrillic code pages.
    XmlDocument windows = load_bytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a t=\"\xCF\xEE\xE3\xEE\xE4\xE0\"/>");
    EXPECT_EQ(attribute(find_child(windows, u"a"), u"t"), u"Погода");
    // The declaration is also varied: single quotes, and a blank before the closing "?>".
    XmlDocument koi8 = load_bytes("<?xml version='1.0' encoding='KOI8-R' ?><a t='\xF0\xCF\xC7\xCF\xC4\xC1'/>");
    EXPECT_EQ(attribute(find_child(koi8, u"a"), u"t"), u"Погода");
    // An encoding that is not known refuses the document, even though this one holds nothing but
    // ASCII.
    EXPECT_TRUE(load_bytes("<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><a/>").is_empty());
}

TEST_F(XmlTest, LoadFailsQuietly)
{
    // A document needs exactly one outermost element, so a lone comment and "<a/><b/>" are refused
    // as well as broken tags. The last entry gives its length because it begins with a zero byte,
    // which would otherwise end the string at once.
    const std::string malformed[] = { "", "   ", "<a>", "<a></b>", "not xml at all", "<!-- only a comment -->",
        "<a/><b/>", "<![CDATA[x]]><a/>", std::string("\x00\x01\x02", 3) };
    for (const std::string& bytes : malformed) {
        EXPECT_TRUE(load_bytes(bytes).is_empty()) << bytes;
    }
    // Loading from a File whose file does not exist is allowed and gives an empty document.
    File missing(u"%app_path%/missing.xml", File::Read);
    EXPECT_TRUE(load(missing).is_empty());
}

TEST_F(XmlTest, LoadTextDropsTheDeclaration)
{
    // The declaration names UTF-8, but the text is UTF-16 already.
    XmlDocument with = load_text(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss><channel title=\"Погода\"/></rss>");
    ASSERT_FALSE(with.is_empty());
    EXPECT_EQ(attribute(find_child(find_child(with, u"rss"), u"channel"), u"title"), u"Погода");

    XmlDocument without = load_text(u"<rss a=\"1\"/>");
    EXPECT_EQ(attribute(find_child(without, u"rss"), u"a"), u"1");
    EXPECT_FALSE(load_text(u"<a/>").is_empty()); // shorter than a declaration could be

    // A declaration that never ends leaves the whole text to the parser, which refuses it.
    EXPECT_TRUE(load_text(u"<?xml version=\"1.0\" <rss/>").is_empty());
    EXPECT_TRUE(load_text(u"").is_empty());
    // Once the declaration is dropped nothing is left, and a text without an element is no
    // document.
    EXPECT_TRUE(load_text(u"<?xml version=\"1.0\"?>").is_empty());
    EXPECT_TRUE(load_text(u"<rss><item></rss>").is_empty());
}

TEST_F(XmlTest, FindingChildren)
{
    XmlDocument document = load_text(
        u"<rss xmlns:yweather=\"http://example.org/w\">\n  <channel>\n    <yweather:condition temp=\"5\"/>\n"
        u"    text<item/><item/>\n  </channel>\n</rss>");
    ASSERT_FALSE(document.is_empty());
    EXPECT_EQ(node_name(document), u"#document");
    XmlNode rss = find_child(document, u"rss");
    EXPECT_EQ(node_name(rss), u"rss");
    EXPECT_TRUE(find_child(document, u"RSS").is_empty()); // names compare exactly
    XmlNode channel = find_child(rss, u"channel");
    // The prefix is part of the name: "yweather:condition" is found, plain "condition" is not, and
    // the namespace address plays no role.
    EXPECT_EQ(attribute(find_child(channel, u"yweather:condition"), u"temp"), u"5");
    EXPECT_TRUE(find_child(channel, u"condition").is_empty());

    // White space between elements is no node; the text is.
    ASSERT_EQ(child_count(channel), 4);
    // The four children are the condition at 0, the text at 1 and the two items at 2 and 3. Index
    // 4 is therefore the first one outside, and it gives an empty node just as -1 does.
    EXPECT_EQ(node_name(child_at(channel, 0)), u"yweather:condition");
    EXPECT_EQ(node_name(child_at(channel, 1)), u"#text");
    EXPECT_EQ(node_name(child_at(channel, 3)), u"item");
    EXPECT_TRUE(child_at(channel, 4).is_empty());
    EXPECT_TRUE(child_at(channel, -1).is_empty());
    // Comparing the underlying nodes shows that both ways reach the very same node, not merely one
    // with the same name.
    EXPECT_EQ(find_child(channel, u"#text").node(), child_at(channel, 1).node());

    // Each lookup accepts an empty node and answers with empty, 0 or an empty name, which is what
    // makes chained calls possible.
    XmlNode empty;
    EXPECT_TRUE(find_child(empty, u"rss").is_empty());
    EXPECT_EQ(child_count(empty), 0);
    EXPECT_TRUE(child_at(empty, 0).is_empty());
    EXPECT_EQ(node_name(empty), u"");
}

// Index loops step on from the last child looked up; any other order, another parent, a
// child appended meanwhile or a document that is gone must still give the right child.
TEST_F(XmlTest, ChildrenByIndexInAnyOrder)
{
    // Each Item carries the prefix of its document and its own index, so make(u"a", 5) holds a0 to
    // a4. A lookup that lands in the wrong place or the wrong document shows up in the value.
    auto make = [](const char16_t* prefix, int count) {
        XmlDocument document = create();
        XmlNode main = append_child(document, u"Main");
        for (int i = 0; i < count; ++i)
            set_attribute(append_child(main, u"Item"), u"n", String(prefix) + widen(std::to_string(i)));
        return document;
    };
    auto name_at = [this](const XmlNode& parent, int32_t index) { return attribute(child_at(parent, index), u"n"); };

    XmlDocument first = make(u"a", 5);
    XmlNode a = find_child(first, u"Main");
    EXPECT_EQ(name_at(a, 3), u"a3");
    EXPECT_EQ(name_at(a, 1), u"a1"); // backwards
    EXPECT_EQ(name_at(a, 1), u"a1"); // the same again
    EXPECT_EQ(name_at(a, 4), u"a4");
    EXPECT_TRUE(child_at(a, 5).is_empty());
    // The failed lookup just before must not leave a position behind from which this one would go
    // wrong.
    EXPECT_EQ(name_at(a, 2), u"a2"); // after a miss

    {
        XmlDocument second = make(u"b", 3);
        XmlNode b = find_child(second, u"Main");
        EXPECT_EQ(name_at(b, 2), u"b2");
        // The last child looked up was b2. Stepping on from it without comparing parents would
        // never arrive at a3.
        EXPECT_EQ(name_at(a, 3), u"a3"); // parents taking turns
        EXPECT_EQ(name_at(b, 0), u"b0");
        EXPECT_EQ(name_at(b, 1), u"b1");
    }
    // The document last looked into is gone; a new one may take its memory.
    XmlDocument third = make(u"c", 3);
    XmlNode c = find_child(third, u"Main");
    // Index 1 was also the last one asked of the document that is gone. A remembered position
    // recognised only by its address could match here and lead into freed memory.
    EXPECT_EQ(name_at(c, 1), u"c1");
    EXPECT_EQ(name_at(c, 2), u"c2");

    // The new child follows the one last looked up, so both the step from index 2 to 3 and the
    // count have to see it.
    set_attribute(append_child(c, u"Item"), u"n", u"c3");
    EXPECT_EQ(name_at(c, 3), u"c3");
    EXPECT_EQ(child_count(c), 4);

    // A long loop by index, as the readers of feeds and forecast files make it.
    XmlDocument many = make(u"m", 20000);
    XmlNode m = find_child(many, u"Main");
    int32_t count = child_count(m);
    ASSERT_EQ(count, 20000);
    // Mismatches are counted, so a broken lookup gives one failure instead of up to 20000.
    int wrong = 0;
    for (int32_t i = 0; i < count; ++i)
        wrong += name_at(m, i) != u"m" + widen(std::to_string(i));
    EXPECT_EQ(wrong, 0);
}

TEST_F(XmlTest, AppendingChildren)
{
    XmlDocument document = create();
    XmlNode main = append_child(document, u"Main");
    ASSERT_FALSE(main.is_empty());
    EXPECT_EQ(find_child(document, u"Main").node(), main.node());
    EXPECT_TRUE(append_child(document, u"Second").is_empty()); // one document element only
    // A colon is allowed in a name, which lets prefixed elements be written as well as found.
    EXPECT_EQ(node_name(append_child(main, u"yweather:forecast")), u"yweather:forecast");
    // Refused are an empty name, one that starts with a digit, and names holding a blank, '<' or
    // '='. They would produce a file that could not be loaded again.
    for (StringView bad : { u"", u"1abc", u"a b", u"a<b", u"a=b" })
        EXPECT_TRUE(append_child(main, bad).is_empty()) << to_utf8(bad);
    EXPECT_TRUE(append_child(XmlNode(), u"Main").is_empty());

    XmlDocument text = load_text(u"<a>words</a>");
    XmlNode words = child_at(find_child(text, u"a"), 0);
    // A text node cannot have children, so the result is empty.
    EXPECT_TRUE(append_child(words, u"b").is_empty());
}

TEST_F(XmlTest, AttributesAndTheirQuietFailures)
{
    XmlDocument document = load_text(u"<a x=\"1\">text</a>");
    XmlNode a = find_child(document, u"a");
    String out = u"default";
    EXPECT_FALSE(get_attribute(a, u"missing", out));
    EXPECT_EQ(out, u"default");
    // An empty node and the document node have no attributes; both reads fail and leave the output
    // at "default".
    EXPECT_FALSE(get_attribute(XmlNode(), u"x", out));
    EXPECT_FALSE(get_attribute(document, u"x", out));
    EXPECT_EQ(out, u"default");

    set_attribute(a, u"x", u"2"); // replaces
    set_attribute(a, u"y", u"3");
    EXPECT_EQ(attribute(a, u"x"), u"2");
    EXPECT_EQ(attribute(a, u"y"), u"3");
    // Two attributes, not three: setting x again changed the existing one instead of adding
    // another.
    EXPECT_EQ(std::distance(a.node().attributes_begin(), a.node().attributes_end()), 2);

    // Setting on anything but an element, or with a name that is no name, does nothing.
    set_attribute(child_at(a, 0), u"x", u"4");
    set_attribute(XmlNode(), u"x", u"4");
    set_attribute(a, u"bad name", u"4");
    // The underlying node is asked directly, since get_attribute might turn down such a name by
    // itself and hide an attribute that had been written.
    EXPECT_EQ(a.node().attribute("bad name").empty(), true);
    EXPECT_EQ(child_at(a, 0).node().first_attribute().empty(), true);
}

TEST_F(XmlTest, IntegerReadRule)
{
    struct Case {
        std::u16string text;
        bool accepted;
        int32_t value;
    };
    // The rule these rows describe: skip leading white space, take one optional sign, then read
    // digits up to the first other character. "12abc" gives 12 and "\t\n5 6" gives 5. At least one
    // digit must follow the sign directly, so "- 5" is refused. Values out of range are clamped:
    // 99999999999 becomes 2147483647.
    const Case cases[] = {
        { u"42", true, 42 }, { u"  -7", true, -7 }, { u"+3", true, 3 }, { u"12abc", true, 12 },
        { u"\t\n5 6", true, 5 }, { u"-1000", true, -1000 }, { u"2147483647", true, 2147483647 },
        { u"-2147483648", true, std::numeric_limits<int32_t>::min() },
        { u"99999999999", true, std::numeric_limits<int32_t>::max() },
        { u"-99999999999", true, std::numeric_limits<int32_t>::min() },
        { u"", false, 0 }, { u"-", false, 0 }, { u"abc", false, 0 }, { u"- 5", false, 0 }, { u"x1", false, 0 },
        { u"٣", false, 0 }, // digits of other scripts are not digits here
    };
    XmlDocument document = create();
    XmlNode element = append_child(document, u"e");
    for (const Case& c : cases) {
        set_attribute(element, u"n", StringView(c.text));
        // No row expects 77, so finding it afterwards proves that a refused text left the output
        // alone.
        int32_t value = 77;
        EXPECT_EQ(get_attribute(element, u"n", value), c.accepted) << to_utf8(c.text);
        EXPECT_EQ(value, c.accepted ? c.value : 77) << to_utf8(c.text);
    }
    int32_t value = 77;
    EXPECT_FALSE(get_attribute(element, u"missing", value));
    EXPECT_EQ(value, 77);
}

TEST_F(XmlTest, TimeStampAttributes)
{
    XmlDocument document = create();
    XmlNode element = append_child(document, u"e");
    const DateTime midnight = date_at(2006, 3, 15);
    set_attribute(element, u"date", midnight);
    // The stored form pads each field with zeros and has six decimals for the seconds, with blanks
    // between the fields.
    EXPECT_EQ(attribute(element, u"date"), u"2006 03 15 00 00 00.000000");

    DateTime value(42);
    EXPECT_TRUE(get_attribute(element, u"date", value));
    EXPECT_EQ(value, midnight);
    // The seconds are missing here. Such a date is refused as a whole and not filled up with
    // zeros, and the marker of 42 ticks stays.
    set_attribute(element, u"date", u"2006 03 15 00 00");
    value = DateTime(42);
    EXPECT_FALSE(get_attribute(element, u"date", value));
    EXPECT_EQ(value.ticks(), 42);
    EXPECT_FALSE(get_attribute(element, u"missing", value));
    EXPECT_EQ(value.ticks(), 42);
}

TEST_F(XmlTest, NodesKeepTheirDocumentAlive)
{
    // Declared outside the block so that it outlives the document handle it is taken from.
    XmlNode item;
    {
        XmlDocument document = load_text(u"<rss><item title=\"kept\"/></rss>");
        item = find_child(find_child(document, u"rss"), u"item");
    }
    // The document handle is gone; the node still holds the document.
    EXPECT_EQ(attribute(item, u"title"), u"kept");
    EXPECT_EQ(node_name(item), u"item");
}

// A document beyond the limit is not read at all: a 1 GB file is refused at once, without its
// gigabyte in memory (a sparse file, so the test costs no disk).
TEST_F(XmlTest, LoadRefusesAFileBeyondItsLimitWithoutReadingIt)
{
    const std::string element = "<Main><Create date=\"2006 03 15 14 07 05\"/></Main>";
    TestFolders::write_file(folders.app() + "/in.xml", element);
    File at_limit(u"%app_path%/in.xml", File::Read);
    // The limit counts bytes and includes its own value: a file of exactly that size loads, and
    // with a limit one byte lower the same file is refused.
    EXPECT_FALSE(load(at_limit, element.size()).is_empty()) << "the limit itself is taken";
    File past_limit(u"%app_path%/in.xml", File::Read);
    EXPECT_TRUE(load(past_limit, element.size() - 1).is_empty());

    const std::string huge = folders.app() + "/huge.xml";
    TestFolders::write_file(huge, element);
    // Lengthening the file this way fills it with zero bytes that take no disk space.
    ASSERT_EQ(truncate(huge.c_str(), off_t { 1 } << 30), 0);
    auto started = std::chrono::steady_clock::now();
    File file(u"%app_path%/huge.xml", File::Read);
    EXPECT_TRUE(load(file).is_empty());
    // The empty result alone would prove little, since zero bytes after the element are not XML
    // either. The short time is what shows that the size was checked before reading.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}
