/*
 * Tests how the bytes of a language file become keys and texts, and how load_language picks the
 * file to use. Parsing is checked on strings in memory; the search runs over real files in the
 * program folder, most of which define a text that tells which one was taken. The search goes from
 * the Language setting to the languages of the locale or environment, then to english.lng, then to
 * whatever .lng file is there. The testing locale and the text language are shared by the whole
 * process, so the fixture resets both after each of its tests. The numbered system languages are
 * checked against locale codes as well.
 */
#include "runtime/LanguageTable.h"

#include "platform/Locale.h"
#include "runtime/Registry.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>
#include <string>

namespace {

// Parsing needs no table: it returns a separate dictionary, which a test compares directly or
// hands to assign.
LanguageTable::Dictionary parse(const std::string& bytes)
{
    return LanguageTable::parse(bytes);
}

// Gives each test a program folder of its own to fill with language files, and clears the
// process-wide language state when the test is over.
class LanguageFiles : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Without these two calls, the language of one test would steer the search in the next one
        // run by the same process.
        platform::set_locale_for_testing("");
        platform::set_text_language("");
    }

    // The bytes are stored as they are, so a test can write UTF-16, damaged or empty files.
    void write(const std::string& name, const std::string& bytes) { TestFolders::write_file(folders.app() + "/" + name, bytes); }

    // Each file defines "name" as its own name, so a test can see which one was chosen.
    void write_language(const std::string& name) { write(name, "name=" + name + "\r\n"); }

    // A table without the key gives back "name" itself, which is no file's name, so a wrong choice
    // cannot pass unnoticed.
    String chosen(const LanguageTable& table) { return translate(table, u"name"); }

    TestFolders folders;
};

}

// The key ends at the first white space or equals sign. An equals sign ends it alone, so "btnBack=
// Back" keeps both blanks and "a=x=y" gives "x=y". White space is skipped as a run, but an equals
// sign after it already belongs to the text: "btnBack = Back" gives "= Back".
TEST(LanguageFileForm, KeysAndTexts)
{
    struct Case {
        const char* what;
        std::string line;
        String key;
        String text;
    };
    const Case cases[] = {
        { "equals sign", "btnBack=Back", u"btnBack", u"Back" },
        { "space", "btnBack Back", u"btnBack", u"Back" },
        { "spaces around the equals sign", "btnBack = Back", u"btnBack", u"= Back" },
        { "spaces after the equals sign belong to the text", "btnBack=  Back", u"btnBack", u"  Back" },
        { "trailing spaces are kept", "btnBack=Back  ", u"btnBack", u"Back  " },
        { "tabs as white space", "btnBack\t \tBack up", u"btnBack", u"Back up" },
        { "leading white space", " \t btnBack=Back", u"btnBack", u"Back" },
        { "key alone", "btnBack", u"btnBack", u"" },
        { "key and spaces", "btnBack   ", u"btnBack", u"" },
        { "equals in the text", "a=x=y", u"a", u"x=y" },
        { "no comment syntax", "#note this", u"#note", u"this" },
        { "no escape syntax", "a=line\\nbreak", u"a", u"line\\nbreak" },
    };
    for (const Case& c : cases) {
        LanguageTable::Dictionary entries = parse(c.line);
        // This has to stop the test on failure, because begin() of an empty dictionary must not be
        // dereferenced.
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries.begin()->first, c.key) << c.what;
        EXPECT_EQ(entries.begin()->second, c.text) << c.what;
    }
    // A line whose key would be empty defines nothing, whether the equals sign comes first or
    // after white space.
    EXPECT_TRUE(parse("=Back").empty());
    EXPECT_TRUE(parse("   = Back").empty());
    EXPECT_TRUE(parse("").empty());
}

// A line feed, a carriage return or both together end a line, and blank lines define nothing. The
// key b comes twice, first with 2 and then with 6, and the later one stays.
TEST(LanguageFileForm, LineEndsAndRepeatedKeys)
{
    LanguageTable::Dictionary entries = parse("a=1\nb=2\rc=3\r\nd=4\n\n\r\r\n  \ne=5\n\rb=6");
    LanguageTable::Dictionary expected {
        { u"a", u"1" }, { u"b", u"6" }, { u"c", u"3" }, { u"d", u"4" }, { u"e", u"5" },
    };
    EXPECT_EQ(entries, expected);
}

// The bytes are taken as UTF-16 only if they begin with FF FE and their number is even. Otherwise
// each byte becomes the character with the same number, so CF turns into U+00CF whatever code page
// was meant.
TEST(LanguageFileForm, Encodings)
{
    // UTF-16 with the byte-order mark: the Cyrillic text comes through.
    EXPECT_EQ(parse(TestFolders::utf16_file(u"title=Погода\r\nbtnBack Назад\r\n")),
        (LanguageTable::Dictionary { { u"btnBack", u"Назад" }, { u"title", u"Погода" } }));

    // The same text as 8-bit bytes (here the Windows Cyrillic code page) is read byte by byte.
    EXPECT_EQ(parse("title=\xCF\xEE\xE3\xEE\xE4\xE0"),
        (LanguageTable::Dictionary { { u"title", u"\u00CF\u00EE\u00E3\u00EE\u00E4\u00E0" } }));

    // An odd length means no UTF-16, even after a mark: the mark's bytes start the key.
    EXPECT_EQ(parse("\xFF\xFE" "a=b"), (LanguageTable::Dictionary { { u"\u00FF\u00FE" "a", u"b" } }));
    // The mark alone is an empty UTF-16 file, not a key of two characters.
    EXPECT_TRUE(parse("\xFF\xFE").empty());
    // Six bytes are an even number, so here it is the order FE FF that rules out UTF-16. The
    // literal is split after the mark because a hex escape goes on as long as hex digits follow,
    // and the a would be taken into it.
    EXPECT_EQ(parse("\xFE\xFF" "a=b!"), (LanguageTable::Dictionary { { u"\u00FE\u00FF" "a", u"b!" } }));
    // A UTF-8 file is not decoded: each byte is a character.
    EXPECT_EQ(parse("a=\xC3\xA9"), (LanguageTable::Dictionary { { u"a", u"\u00C3\u00A9" } }));
}

// An undefined key is its own translation, while a key defined without a text translates to
// nothing; the two must not be confused.
TEST(LanguageTranslate, DefinedAndUndefinedKeys)
{
    LanguageTable table;
    EXPECT_EQ(translate(table, u"btnBack"), u"btnBack");
    table.assign(parse("btnBack=Back\nempty="), u"x.lng");
    EXPECT_EQ(translate(table, u"btnBack"), u"Back");
    EXPECT_EQ(translate(table, u"btnback"), u"btnback"); // keys compare exactly
    EXPECT_EQ(translate(table, u"empty"), u"");
    EXPECT_EQ(translate(table, u"missing"), u"missing");
}

// A file that cannot be loaded leaves both the entries and the path as they were. An empty file
// does load, and it clears the old entries.
TEST_F(LanguageFiles, LoadingAFileReplacesTheTable)
{
    LanguageTable table;
    table.assign(parse("old=1"), u"old.lng");
    EXPECT_FALSE(load_language_file(table, u"%app_path%/missing.lng"));
    EXPECT_EQ(translate(table, u"old"), u"1");
    EXPECT_EQ(table.path(), u"old.lng");

    write("empty.lng", "");
    EXPECT_TRUE(load_language_file(table, u"%app_path%/empty.lng"));
    EXPECT_TRUE(table.entries().empty());
    EXPECT_EQ(table.path(), u"%app_path%/empty.lng");

    write("russian.lng", TestFolders::utf16_file(u"title=Погода"));
    // Stored in small letters and asked for in capitals, as the search does with the system's
    // language names.
    EXPECT_TRUE(load_language_file(table, u"%app_path%/RUSSIAN.lng"));
    EXPECT_EQ(translate(table, u"title"), u"Погода");
}

// Files exist for the setting, for the locale and for English, so the order alone decides. The
// setting is stored without the .lng ending.
TEST_F(LanguageFiles, TheSettingComesFirst)
{
    write_language("german.lng");
    write_language("english.lng");
    write_language("russian.lng");
    platform::set_locale_for_testing("ru_RU");
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"Language", u"german"));
    LanguageTable table;
    ASSERT_TRUE(load_language(table, u"Weather"));
    EXPECT_EQ(chosen(table), u"german.lng");
    EXPECT_EQ(table.path(), u"%app_path%/german.lng");
}

// english.lng is there as well, so taking russian.lng shows that the device's language goes before
// English.
TEST_F(LanguageFiles, ThenTheDeviceLanguage)
{
    write_language("english.lng");
    write_language("russian.lng");
    platform::set_locale_for_testing("ru_RU");
    LanguageTable table;
    ASSERT_TRUE(load_language(table, u"Weather"));
    // The upper-case name RUSSIAN.lng finds russian.lng.
    EXPECT_EQ(chosen(table), u"russian.lng");

    // A setting that names no file is passed over.
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"Language", u"klingon"));
    ASSERT_TRUE(load_language(table, u"Weather"));
    EXPECT_EQ(chosen(table), u"russian.lng");
}

// There is no file for the Russian locale. aaa.lng comes first by name and french.lng is just as
// usable, yet neither may win, because english.lng is asked for by name before the folder is
// searched.
TEST_F(LanguageFiles, ThenEnglish)
{
    write_language("english.lng");
    write_language("aaa.lng");
    write_language("french.lng");
    LanguageTable table;
    platform::set_locale_for_testing("ru_RU");
    ASSERT_TRUE(load_language(table, u"Weather"));
    EXPECT_EQ(chosen(table), u"english.lng");

    // A language without a number gives no name at all; the search goes on to English.
    platform::set_locale_for_testing("haw_US");
    ASSERT_TRUE(load_language(table, u"Weather"));
    EXPECT_EQ(chosen(table), u"english.lng");
}

TEST_F(LanguageFiles, ThenAnyFileFound)
{
    platform::set_locale_for_testing("ru_RU");
    write_language("zulu.lng");
    write("aaa.lng", ""); // found first, and accepted although it defines nothing
    write_language("notes.txt");
    LanguageTable table;
    ASSERT_TRUE(load_language(table, u"Weather"));
    // The path is compared because chosen() could only answer "name" for a file without entries.
    EXPECT_EQ(table.path(), u"%app_path%/aaa.lng");
    EXPECT_EQ(translate(table, u"btnBack"), u"btnBack");
}

// notes.txt has a good line but the wrong ending, so it does not count. A search that finds
// nothing must leave the table as it was.
TEST_F(LanguageFiles, NoFileAtAll)
{
    write_language("notes.txt");
    LanguageTable table;
    table.assign(parse("kept=1"), u"kept.lng");
    EXPECT_FALSE(load_language(table, u"Weather"));
    EXPECT_EQ(translate(table, u"kept"), u"1");
}

// The setting becomes part of a path, so a value that leads out of the program folder has to be
// passed over like one that names no file. outside.lng exists, and reading it would show as
// "outside".
TEST_F(LanguageFiles, TheSettingNamesAFileInTheProgramFolderOnly)
{
    write_language("english.lng");
    TestFolders::write_file(folders.root() + "/outside.lng", "name=outside\n");
    // The backslash form is needed because paths here accept either separator.
    for (const String& setting : { String(u"../outside"), String(u"..\\outside"), String(u"/etc/outside") }) {
        ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"Language", setting));
        LanguageTable table;
        ASSERT_TRUE(load_language(table, u"Weather"));
        EXPECT_EQ(chosen(table), u"english.lng") << to_utf8(setting);
    }
}

// Sets variables of the environment for one test and puts the old values back afterwards.
class Environment {
public:
    ~Environment()
    {
        for (auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const char* value)
    {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before the change, since setenv and unsetenv may invalidate the
        // pointer from getenv.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    // nullopt stands for a variable that did not exist, which is not the same as one set to an
    // empty text.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// No testing locale is set here, so the languages come from the environment alone.
TEST_F(LanguageFiles, TheDesktopsLanguagesInTheirOrder)
{
    write_language("english.lng");
    write_language("german.lng");
    write_language("french.lng");
    write_language("polish.lng");
    Environment environment;
    // LC_TIME is cleared although no case sets it: left over from the machine, it could decide the
    // dates by itself.
    for (const char* name : { "LC_ALL", "LC_TIME", "LC_MESSAGES", "LANG", "LANGUAGE" })
        environment.set(name, nullptr);
    // The first four strings go into LANGUAGE, LC_ALL, LC_MESSAGES and LANG, with null for a
    // variable that is not set. Then come the file expected and the locale that dates must follow
    // once it is loaded.
    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
        const char* date_locale;
    };
    // Without LANGUAGE, LC_ALL goes before LC_MESSAGES and that before LANG. A list in LANGUAGE
    // goes before them all, but "it:pt" matches no file, so the search moves on to the French of
    // LANG. In the last row neither Japanese nor Russian has a file; English is taken, and the
    // dates turn English with it.
    const Case cases[] = {
        { nullptr, nullptr, nullptr, "fr_FR.UTF-8", "french.lng", "fr_FR" },
        { nullptr, nullptr, "pl_PL.UTF-8", "fr_FR.UTF-8", "polish.lng", "pl_PL" },
        { nullptr, "de_AT.UTF-8", "pl_PL.UTF-8", "fr_FR.UTF-8", "german.lng", "de_AT" },
        // The first language of the list that has a file wins; LC_ALL still names the dates.
        { "it:pl:de", "de_DE.UTF-8", nullptr, "fr_FR.UTF-8", "polish.lng", "de_DE" },
        { "it:pt", nullptr, nullptr, "fr_FR.UTF-8", "french.lng", "fr_FR" },
        { nullptr, nullptr, nullptr, "C.UTF-8", "english.lng", "en" },
        { "ja", nullptr, nullptr, "ru_RU.UTF-8", "english.lng", "en" },
    };
    for (const Case& c : cases) {
        environment.set("LANGUAGE", c.language);
        environment.set("LC_ALL", c.all);
        environment.set("LC_MESSAGES", c.messages);
        environment.set("LANG", c.lang);
        LanguageTable table;
        // Loading comes before the question about dates, since the language of the chosen file has
        // a part in that answer.
        ASSERT_TRUE(load_language(table, u"Weather"));
        EXPECT_EQ(to_utf8(chosen(table)), c.expected) << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
        EXPECT_EQ(platform::locale_name(), c.date_locale) << c.expected;
    }
}

// The locale C names no language, so the dates take theirs from german.lng, as "de" without a
// country. LC_TIME counts as soon as it is set, with no second load.
TEST_F(LanguageFiles, DatesSpeakTheLanguageOfTheTexts)
{
    write_language("english.lng");
    write_language("german.lng");
    Environment environment;
    for (const char* name : { "LC_ALL", "LC_TIME", "LC_MESSAGES", "LANGUAGE" })
        environment.set(name, nullptr);
    environment.set("LANG", "C");
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"Language", u"german"));
    LanguageTable table;
    ASSERT_TRUE(load_language(table, u"Weather"));
    EXPECT_EQ(chosen(table), u"german.lng");
    EXPECT_EQ(platform::locale_name(), "de");
    // Unless the user asks for dates of their own.
    environment.set("LC_TIME", "fr_FR.UTF-8");
    EXPECT_EQ(platform::locale_name(), "fr_FR");
}

TEST_F(LanguageFiles, KeysATranslationLacksComeFromTheEnglishFile)
{
    write("english.lng", "btnBack=Back\nbtnMenu=Menu\nNoUpdate=No update\n");
    // Only btnBack is defined here; btnMenu has to come from the English file.
    write("german.lng", TestFolders::utf16_file(u"btnBack=Zurück\n"));
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"Language", u"german"));
    LanguageTable table;
    ASSERT_TRUE(load_language(table, u"Weather"));
    EXPECT_EQ(translate(table, u"btnBack"), u"Zurück");
    EXPECT_EQ(translate(table, u"btnMenu"), u"Menu");
    // The English file goes before the text that the caller passes in.
    EXPECT_EQ(translate(table, u"btnMenu", u"built-in"), u"Menu");
    // A key no file defines: the program's own English text, or the key.
    EXPECT_EQ(translate(table, u"PromoNote", u"Install Tessaly to remove this page"), u"Install Tessaly to remove this page");
    EXPECT_EQ(translate(table, u"PromoNote"), u"PromoNote");
    // The file itself still defines only what it defines.
    EXPECT_EQ(table.find(u"btnMenu"), nullptr);

    // A damaged English file, chosen itself, falls back to the built-in texts only.
    write("english.lng", "\x01\x02garbage");
    // english.lng is now both the chosen file and the one to fall back on, and it no longer
    // defines btnBack. The good English entries of the earlier load must not linger, so the
    // caller's text is the answer.
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"Language", u"english"));
    ASSERT_TRUE(load_language(table, u"Weather"));
    EXPECT_EQ(translate(table, u"btnBack", u"Back"), u"Back");
}

TEST(SystemLanguageTable, NamesAndCodes)
{
    EXPECT_EQ(system_language(9).name, "ENGLISH");
    EXPECT_EQ(system_language(9).code, "EN");
    EXPECT_EQ(system_language(97).name, "NEPALI");
    EXPECT_EQ(system_language(97).code, "NE");
    EXPECT_EQ(system_language(35).code, "BE");
    EXPECT_EQ(system_language(35).name, "BYELORUSSIAN");
    EXPECT_EQ(system_language(89).code, "SD");
    EXPECT_EQ(system_language(96).code, "KS");
    EXPECT_EQ(system_language(23).name, ""); // no language has number 23
    EXPECT_EQ(system_language(0).name, "");
    EXPECT_EQ(system_language(98).name, "");
    EXPECT_EQ(system_language(99).name, "");
    // Any number is allowed: one below zero or past the table gives an empty name, like a gap
    // inside it.
    EXPECT_EQ(system_language(-1).name, "");
}

TEST(SystemLanguageTable, AgreesWithTheLocaleForEveryLanguage)
{
    // Every entry, reached the way the program reaches it: from a locale's language code.
    for (int number = 0; number < 99; ++number) {
        SystemLanguage language = system_language(number);
        // An entry has both a code and a name or neither, so testing the code is enough to skip
        // the gaps.
        EXPECT_EQ(language.code.empty(), language.name.empty()) << number;
        if (language.code.empty())
            continue;
        std::string code;
        // The table holds its codes in capitals, a locale has them in small letters. tolower is
        // undefined for negative values, hence the cast to unsigned char.
        for (char c : language.code)
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        platform::set_locale_for_testing(code);
        // Starting with some text shows that the function writes to iso even when the result is
        // empty, as it is for "haw" below.
        String iso = u"unset";
        EXPECT_EQ(system_language_name(&iso), widen(language.name)) << code;
        EXPECT_EQ(iso, widen(language.code)) << code;
    }
    platform::set_locale_for_testing("haw");
    String iso = u"unset";
    EXPECT_EQ(system_language_name(&iso), u"");
    EXPECT_EQ(iso, u"");
    // This test does without the fixture and its TearDown, so it has to reset the locale itself.
    platform::set_locale_for_testing("");
}

// A file far beyond any language file, or a device under the name, is no language file: it is
// neither read into memory nor waited for, and the next candidate is tried.
TEST_F(LanguageFiles, AHugeFileOrADeviceIsNoLanguageFile)
{
    write("russian.lng", TestFolders::utf16_file(u"title=Погода"));
    // Stretches a valid file to 1 GiB by adding zeros. Its beginning is still good UTF-16 and the
    // length is even, so size is the only ground for refusing it.
    ASSERT_EQ(truncate((folders.app() + "/russian.lng").c_str(), off_t { 1 } << 30), 0);
    LanguageTable table;
    EXPECT_FALSE(load_language_file(table, u"%app_path%/russian.lng"));
    std::filesystem::create_symlink("/dev/zero", folders.app() + "/german.lng");
    EXPECT_FALSE(load_language_file(table, u"%app_path%/german.lng"));
}
