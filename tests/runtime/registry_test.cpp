/*
 * Checks a registry kept as REGEDIT4 text, one file per root, and the functions that read and
 * write it. Tests either set values and compare the file's text, or write the file by hand and
 * read it back through the getters. Getters report success in their result and hand the value over
 * separately, so outputs are filled with a recognisable value beforehand to show that a failed
 * read leaves them alone. Splitting a key path into root and sub-key is checked by itself, without
 * any files.
 */
#include "platform/RegistryStore.h"
#include "runtime/Registry.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

namespace {

// Lies one level below MAKER_KEY in the same root, so values under the two share a file but sit in
// separate sections.
const String KEY = u"HKEY_CURRENT_USER\\Software\\ORLEK\\Weather";

std::string registry_file(const TestFolders& folders, const char* root = "HKEY_CURRENT_USER")
{
    return TestFolders::read_file(folders.registry() + "/" + root + ".reg");
}

}

// An empty sub-key does not mean failure, since a bare root name gives one too; only the missing
// root marks a path that was not recognised.
TEST(Registry, SplitKeyPath)
{
    struct Case {
        String path;
        std::optional<RegistryRoot> root;
        String sub_key;
    };
    const Case cases[] = {
        { u"HKEY_CURRENT_USER\\Software\\ORLEK\\Weather", RegistryRoot::CurrentUser, u"Software\\ORLEK\\Weather" },
        { u"HKEY_LOCAL_MACHINE\\Software", RegistryRoot::LocalMachine, u"Software" },
        { u"HKEY_CLASSES_ROOT\\x", RegistryRoot::ClassesRoot, u"x" },
        { u"HKEY_CURRENT_CONFIG\\x", RegistryRoot::CurrentConfig, u"x" },
        { u"HKEY_USERS\\x", RegistryRoot::Users, u"x" },
        { u"HKEY_CURRENT_USER", RegistryRoot::CurrentUser, u"" },
        { u"hkey_current_user\\x", std::nullopt, u"" }, // root names match with their case
        { u"HKCU\\Software", std::nullopt, u"" },
        { u"", std::nullopt, u"" },
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a root found by one case cannot be mistaken for the
        // result of the next.
        std::optional<RegistryRoot> root;
        EXPECT_EQ(split_key_path(c.path, root), c.sub_key) << to_utf8(c.path);
        EXPECT_EQ(root, c.root) << to_utf8(c.path);
    }
}

TEST(Registry, ValuesSurviveInTheFileAndReadBack)
{
    TestFolders folders;
    EXPECT_TRUE(reg_set_string(KEY, u"Top", u"UKXX0085"));
    EXPECT_TRUE(reg_set_dword(KEY, u"Degree", 1));
    EXPECT_TRUE(reg_set_string(KEY, u"TopTemp", u"-3\u00B0C \\ \"quoted\""));
    EXPECT_TRUE(reg_set_dword(MAKER_KEY, u"Log", 0x1f));

    // Comparing the whole file fixes the layout: sections and values in the order they were first
    // set, numbers as eight lowercase hex digits (0x1f becomes 0000001f), and backslashes and
    // quotes escaped. The degree sign is stored as the UTF-8 bytes C2 B0, and the literal is split
    // after it because the following C would otherwise be read as another hex digit.
    EXPECT_EQ(registry_file(folders),
        "REGEDIT4\n"
        "\n[HKEY_CURRENT_USER\\Software\\ORLEK\\Weather]\n"
        "\"Top\"=\"UKXX0085\"\n"
        "\"Degree\"=dword:00000001\n"
        "\"TopTemp\"=\"-3\xC2\xB0" "C \\\\ \\\"quoted\\\"\"\n"
        "\n[HKEY_CURRENT_USER\\Software\\ORLEK]\n"
        "\"Log\"=dword:0000001f\n");

    String text = u"default";
    EXPECT_TRUE(reg_get_string(KEY, u"TopTemp", text));
    EXPECT_EQ(text, u"-3\u00B0C \\ \"quoted\"");
    uint32_t number = 0;
    EXPECT_TRUE(reg_get_dword(MAKER_KEY, u"Log", number));
    EXPECT_EQ(number, 0x1fu);
    // Keys and value names match without regard to case, as on the device.
    EXPECT_TRUE(reg_get_string(u"HKEY_CURRENT_USER\\SOFTWARE\\orlek\\weather", u"top", text));
    EXPECT_EQ(text, u"UKXX0085");
    // Overwriting keeps one value under its first spelling.
    EXPECT_TRUE(reg_set_dword(KEY, u"DEGREE", 0));
    EXPECT_TRUE(reg_get_dword(KEY, u"Degree", number));
    EXPECT_EQ(number, 0u);
    // The write under DEGREE changed the existing line, which still carries the name Degree.
    EXPECT_NE(registry_file(folders).find("\"Degree\"=dword:00000000\n"), std::string::npos);
}

TEST(Registry, ProbesRefuseOtherTypesAndLeaveOutputsAlone)
{
    TestFolders folders;
    // Written by hand because the setters used here store only texts and numbers, while the
    // getters must also cope with other types and odd lengths.
    TestFolders::write_file(folders.registry() + "/HKEY_CURRENT_USER.reg",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\ORLEK\\Weather]\n"
        "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n"
        "\"Multi\"=hex(7):41,00,00,00,42,00,00,00,00,00\n"
        "\"Binary\"=hex:01,02,03,04\n"
        "\"Empty\"=\"\"\n"
        "\"Number\"=dword:00000007\n"
        "\"Text\"=\"7\"\n"
        "\"Short\"=hex(4):01,02\n"
        "\"OneByte\"=hex(3):41\n"
        "\"NoBytes\"=hex(4):\n");

    String text = u"unchanged";
    EXPECT_FALSE(reg_get_string(KEY, u"Expand", text));
    EXPECT_FALSE(reg_get_string(KEY, u"Multi", text));
    EXPECT_FALSE(reg_get_string(KEY, u"Binary", text));
    EXPECT_FALSE(reg_get_string(KEY, u"Number", text));
    EXPECT_FALSE(reg_get_string(KEY, u"Missing", text));
    EXPECT_FALSE(reg_get_string(u"HKEY_NOWHERE\\Software\\ORLEK\\Weather", u"Text", text));
    // One check covers the failed reads above, as any of them touching the output would have
    // replaced this text.
    EXPECT_EQ(text, u"unchanged");
    EXPECT_TRUE(reg_get_string(KEY, u"Text", text));
    EXPECT_EQ(text, u"7");
    EXPECT_TRUE(reg_get_string(KEY, u"Empty", text));
    EXPECT_EQ(text, u"");
    // A value of at most one byte passes the probe outright and reads as empty text, whatever
    // its type.
    text = u"unchanged";
    EXPECT_TRUE(reg_get_string(KEY, u"OneByte", text));
    EXPECT_EQ(text, u"");

    uint32_t number = 42;
    // Both type and size have to fit: Short has the number type but two bytes instead of four, and
    // Binary has four bytes but another type.
    for (const char16_t* name : { u"Text", u"Empty", u"Short", u"NoBytes", u"Binary", u"Missing" })
        EXPECT_FALSE(reg_get_dword(KEY, name, number)) << to_utf8(name);
    EXPECT_EQ(number, 42u);
    EXPECT_TRUE(reg_get_dword(KEY, u"Number", number));
    EXPECT_EQ(number, 7u);

    bool flag = true;
    EXPECT_FALSE(reg_get_bool(KEY, u"Missing", &flag));
    EXPECT_FALSE(reg_get_bool(KEY, u"Text", &flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(reg_get_bool(KEY, u"Number"));
    EXPECT_FALSE(reg_get_bool(KEY, u"Missing"));
    EXPECT_TRUE(reg_set_dword(KEY, u"Zero", 0));
    // With a pointer the result says only that the value was read, and the value itself goes
    // through the pointer: a stored 0 returns true and sets flag to false.
    EXPECT_TRUE(reg_get_bool(KEY, u"Zero", &flag));
    EXPECT_FALSE(flag);
}

TEST(Registry, UnknownRootFailsEveryOperation)
{
    TestFolders folders;
    // Has the shape of a root name but matches no known root, so setters and getters alike must
    // refuse it.
    const String bad = u"HKEY_SOMEWHERE\\Software\\ORLEK";
    String text = u"x";
    uint32_t number = 5;
    EXPECT_FALSE(reg_set_string(bad, u"A", u"b"));
    EXPECT_FALSE(reg_set_dword(bad, u"A", 1));
    EXPECT_FALSE(reg_get_string(bad, u"A", text));
    EXPECT_FALSE(reg_get_dword(bad, u"A", number));
    EXPECT_FALSE(reg_get_bool(bad, u"A"));
    EXPECT_EQ(text, u"x");
    EXPECT_EQ(number, 5u);
}

TEST(Registry, EachRootHasItsOwnFileAndReadsWriteNothing)
{
    TestFolders folders;
    String text;
    EXPECT_FALSE(reg_get_string(u"HKEY_LOCAL_MACHINE\\Software\\Tessaly", u"InstallDir", text));
    // The failed read above must not leave an empty section or a header behind.
    EXPECT_EQ(registry_file(folders, "HKEY_LOCAL_MACHINE"), "");
    EXPECT_TRUE(reg_set_string(u"HKEY_LOCAL_MACHINE\\Software\\Tessaly", u"InstallDir", u"/opt/tessaly"));
    EXPECT_TRUE(reg_get_string(u"HKEY_LOCAL_MACHINE\\Software\\Tessaly", u"InstallDir", text));
    EXPECT_EQ(text, u"/opt/tessaly");
    // Writing under one root leaves the file of the other untouched.
    EXPECT_EQ(registry_file(folders), "");
    EXPECT_NE(registry_file(folders, "HKEY_LOCAL_MACHINE").find("[HKEY_LOCAL_MACHINE\\Software\\Tessaly]"), std::string::npos);
}

TEST(Registry, TextsThatTheQuotedFormCannotCarryStillRoundTrip)
{
    TestFolders folders;
    // A line break would cut a line-based entry in two, and a lone surrogate has no UTF-8 form.
    // The length 12 counts 8 letters, the NUL and 3 more letters; without it the String would end
    // at the NUL. The last text is ordinary Unicode that the quoted form can hold.
    const String texts[] = {
        u"two\nlines",
        String(u"embedded\0nul", 12),
        u"lone \xD800 surrogate",
        u"\U0001F600 and \u041C\u043E\u0441\u043A\u0432\u0430",
    };
    for (const String& text : texts) {
        ASSERT_TRUE(reg_set_string(KEY, u"Value", text));
        String back;
        ASSERT_TRUE(reg_get_string(KEY, u"Value", back));
        // Text after an embedded NUL is cut as on the device.
        EXPECT_EQ(back, text.substr(0, text.find(u'\0')));
    }
    // The texts share one value name, so the file now holds the last of them, readable as UTF-8:
    // F0 9F 98 80 is U+1F600.
    EXPECT_NE(registry_file(folders).find("\xF0\x9F\x98\x80 and"), std::string::npos);
}

TEST(Registry, DefaultValueAndNamesTheFormatCannotHold)
{
    TestFolders folders;
    EXPECT_TRUE(reg_set_string(KEY, u"", u"default"));
    EXPECT_TRUE(reg_set_string(KEY, u"@", u"at"));
    // The unnamed default value is written as a bare @, and a value really named @ goes in quotes,
    // so the two cannot be confused.
    EXPECT_NE(registry_file(folders).find("@=\"default\"\n\"@\"=\"at\"\n"), std::string::npos);
    String text;
    EXPECT_TRUE(reg_get_string(KEY, u"", text));
    EXPECT_EQ(text, u"default");
    EXPECT_FALSE(reg_set_string(KEY, u"two\nlines", u"x"));
    // The doubled separator leaves an empty key name in the middle of the path, which is refused
    // like the line break in a value name above.
    EXPECT_FALSE(reg_set_string(u"HKEY_CURRENT_USER\\Software\\\\ORLEK", u"A", u"x"));
}

TEST(Registry, ChangesByHandAreSeenAtTheNextRead)
{
    TestFolders folders;
    uint32_t number = 0;
    EXPECT_TRUE(reg_set_dword(MAKER_KEY, u"Log", 1));
    // Reading once before the edit gives any copy held in memory the chance to settle on 1, so a
    // stale one would show in the second read.
    EXPECT_TRUE(reg_get_dword(MAKER_KEY, u"Log", number));
    EXPECT_EQ(number, 1u);
    // Same size, same folder: only the file's identity tells the change.
    TestFolders::write_file(folders.registry() + "/HKEY_CURRENT_USER.reg",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\ORLEK]\n\"Log\"=dword:00000000\n");
    EXPECT_TRUE(reg_get_dword(MAKER_KEY, u"Log", number));
    EXPECT_EQ(number, 0u);
}
