#include "weather/CityDatabase.h"

#include "runtime/Log.h"
#include "runtime/Registry.h"
#include "tests/support/TestFolders.h"
#include "tests/weather/CodesWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace {

using codes_writer::named;

// Plays the user's city list. The database consults this object during a search, so a test can
// change `names` between two filter() calls and see the effect in the second.
class ListedNames final : public ListedCities {
public:
    bool lists_city(StringView name) const override
    {
        // An exact comparison, so "berlin, germany" does not hide "Berlin, Germany".
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    std::vector<String> names;
};

class CityDatabaseTest : public ::testing::Test {
protected:
    // Takes raw bytes so that damaged files can be written as well as whole ones.
    void write_codes(const std::string& bytes) { TestFolders::write_file(folders.app() + "/codes.dat", bytes); }
    // Codes follow the position in the list: the third name gets T0000003, whatever the name is.
    void write_names(const std::vector<String>& names) { write_codes(codes_writer::file(named(names))); }

    static std::vector<std::string> matched_names(const CityDatabase& database)
    {
        std::vector<std::string> names;
        // Goes through match() for each position, so the names come out in the order and numbering
        // that remove_match() and first_match_with_letter() use.
        for (uint32_t position = 0; position < database.matches().size(); ++position)
            names.push_back(to_utf8(database.match(position).second));
        return names;
    }

    static std::vector<std::string> utf8(const std::vector<String>& texts)
    {
        std::vector<std::string> result;
        for (const String& text : texts)
            result.push_back(to_utf8(text));
        return result;
    }

    TestFolders folders;
    ListedNames listed;
};

using Names = std::vector<std::string>;

TEST_F(CityDatabaseTest, PrefixIsCaseInsensitiveAndOnlyAPrefix)
{
    write_names({ u"Berlin, Germany", u"bergen, Norway", u"Bern, Switzerland", u"Ödemiş, Türkiye",
        u"Oslo, Norway", u"Neuberlin", u"Be", u"" });
    CityDatabase database(listed);
    database.filter(u"");
    ASSERT_EQ(database.entries().size(), 8u);

    struct Case {
        String text;
        Names names;
    };
    const Case cases[] = {
        { u"ber", { "Berlin, Germany", "bergen, Norway", "Bern, Switzerland" } },
        { u"BER", { "Berlin, Germany", "bergen, Norway", "Bern, Switzerland" } },
        { u"bErLiN", { "Berlin, Germany" } },
        // Further in the name is not enough.
        { u"lin", {} },
        // A name shorter than the text never matches.
        { u"bee", {} },
        { u"be", { "Berlin, Germany", "bergen, Norway", "Bern, Switzerland", "Be" } },
        // Letters outside ASCII are lower-cased too.
        { u"ÖDE", { "Ödemiş, Türkiye" } },
        { u"ödemiş", { "Ödemiş, Türkiye" } },
        // A name's letters also match without their accents.
        { u"o", { "Ödemiş, Türkiye", "Oslo, Norway" } },
        { u"zzz", {} },
    };
    for (const Case& c : cases) {
        database.filter(c.text);
        EXPECT_EQ(matched_names(database), c.names) << to_utf8(c.text);
    }
    // The empty text matches every record, the empty name included, which gives no letter.
    database.filter(u"");
    EXPECT_EQ(database.matches().size(), 8u);
    EXPECT_EQ(utf8(database.letters()), (Names { "B", "N", "O" }));
}

// A keyboard without accents finds the names that carry them; the exact lower-cased text
// still matches as before, and a typed accent is not taken off (it asks for that letter).
TEST_F(CityDatabaseTest, TypedTextMatchesNamesWithTheirAccentsTakenOff)
{
    // Ł and Ø have no canonical decomposition in Unicode, so splitting off combining marks alone
    // would not let "lodz" and "oslo" match. The Vietnamese ộ carries two marks, and both must go
    // for "ha noi".
    write_names({ u"Sao Bento, Brazil", u"São Paulo, Brazil", u"Zürich, Switzerland", u"Zug, Switzerland",
        u"Łódź, Poland", u"Hà Nội, Vietnam", u"Øslo Fjord", u"Москва, Russia", u"Ἀθῆναι" });
    CityDatabase database(listed);
    database.filter(u"");
    ASSERT_EQ(database.entries().size(), 9u);

    struct Case {
        String text;
        Names names;
    };
    // The pairs show that folding works one way: "sao" finds both Sao Bento and São Paulo, but
    // "são" finds São Paulo only.
    const Case cases[] = {
        { u"sao paulo", { "São Paulo, Brazil" } },
        { u"São Paulo", { "São Paulo, Brazil" } },
        { u"sao", { "Sao Bento, Brazil", "São Paulo, Brazil" } },
        { u"são", { "São Paulo, Brazil" } },
        { u"zurich", { "Zürich, Switzerland" } },
        { u"ZÜRICH", { "Zürich, Switzerland" } },
        { u"zu", { "Zürich, Switzerland", "Zug, Switzerland" } },
        { u"lodz", { "Łódź, Poland" } },
        { u"ha noi", { "Hà Nội, Vietnam" } },
        { u"oslo", { "Øslo Fjord" } },
        // Scripts without Latin accents match as they always did.
        { u"моск", { "Москва, Russia" } },
        { u"ἀθ", { "Ἀθῆναι" } },
        { u"zür ich", {} },
    };
    for (const Case& c : cases) {
        database.filter(c.text);
        EXPECT_EQ(matched_names(database), c.names) << to_utf8(c.text);
    }
}

// The ruler's letters are the initials folded as the search folds them, each once, in the order
// of their characters: the Latin ones first, then each script's own.
TEST_F(CityDatabaseTest, LettersAreTheFoldedInitialsEachOnceInTheirOrder)
{
    write_names({ u"Aachen", u"Ärzen", u"'Ali Sabieh", u"bonn", u"Augsburg", u"Ćuprija", u"Čačak", u"Zürich",
        u"Łódź", u"Москва", u"Берлин", u"1000 Islands", u"--" });
    CityDatabase database(listed);
    database.filter(u"");
    EXPECT_EQ(utf8(database.letters()), (Names { "1", "A", "B", "C", "L", "Z", "Б", "М" }));

    struct Case {
        const char16_t* letter;
        std::optional<uint32_t> position;
    };
    const Case cases[] = {
        { u"A", 0u }, // Aachen; Ärzen and 'Ali Sabieh come under it too
        { u"B", 3u }, // bonn, whatever its case
        { u"C", 5u },
        { u"L", 8u },
        { u"М", 9u },
        { u"Б", 10u },
        { u"1", 11u },
        { u"a", std::nullopt }, // the letters are capitals
        { u"Ä", std::nullopt },
        { u"", std::nullopt },
        { u"AB", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(database.first_match_with_letter(c.letter), c.position) << to_utf8(c.letter);

    // Positions count in the matches, not in the records.
    database.filter(u"b");
    EXPECT_EQ(utf8(database.letters()), (Names { "B" }));
    EXPECT_EQ(database.first_match_with_letter(u"B"), 0u);
    EXPECT_EQ(database.first_match_with_letter(u"A"), std::nullopt);
}

TEST_F(CityDatabaseTest, EveryRunLeavesOutListedCitiesTheFirstOneToo)
{
    write_names({ u"Berlin, Germany", u"Bern, Switzerland", u"Bonn, Germany" });
    listed.names = { u"Bern, Switzerland" };
    CityDatabase database(listed);

    // The first run reads the file and already leaves the listed city out: choosing it there
    // would list it twice.
    database.filter(u"");
    EXPECT_EQ(database.entries().size(), 3u);
    EXPECT_EQ(matched_names(database), (Names { "Berlin, Germany", "Bonn, Germany" }));

    database.filter(u"");
    EXPECT_EQ(matched_names(database), (Names { "Berlin, Germany", "Bonn, Germany" }));
    database.filter(u"ber");
    EXPECT_EQ(matched_names(database), (Names { "Berlin, Germany" }));

    // The name is compared unchanged: another case is another city.
    listed.names = { u"berlin, germany" };
    database.filter(u"ber");
    EXPECT_EQ(matched_names(database), (Names { "Berlin, Germany", "Bern, Switzerland" }));

    // The user removes the city from the list; the next search lists it again.
    listed.names.clear();
    database.filter(u"ber");
    EXPECT_EQ(matched_names(database), (Names { "Berlin, Germany", "Bern, Switzerland" }));
}

TEST_F(CityDatabaseTest, RemovingAChosenRowKeepsTheRestAndTheirLetters)
{
    write_names({ u"Aachen", u"Bonn", u"Bremen" });
    CityDatabase database(listed);
    database.filter(u"");
    // Taking out Aachen must also drop its A from the letters, and Bonn and Bremen move up to
    // positions 0 and 1.
    database.remove_match(0);
    EXPECT_EQ(matched_names(database), (Names { "Bonn", "Bremen" }));
    EXPECT_EQ(utf8(database.letters()), (Names { "B" }));
    // Position 5 is past the two remaining matches; the call must change nothing.
    database.remove_match(5);
    EXPECT_EQ(database.matches().size(), 2u);
    // Bremen was the third record and keeps its code T0000003 at its new position 1, so codes
    // belong to the record and not to the row.
    EXPECT_EQ(database.match(1).first, u"T0000003");
}

TEST_F(CityDatabaseTest, TheFirstRunStopsReadingAtTheCap)
{
    // Ten records more than the cap, so a reader that stops at the cap and one that reads to the
    // end give different counts.
    const uint32_t total = CityDatabase::max_matches + 10;
    std::vector<String> names;
    // Even numbers get B and odd ones A: B0, A1, B2 and so on. Half of the records match "a", the
    // first of them being A1.
    for (uint32_t i = 0; i < total; ++i)
        names.push_back((i % 2 ? u"A" : u"B") + widen(std::to_string(i)));
    write_names(names);

    // The first run with the empty text keeps exactly the first 38804 records.
    CityDatabase database(listed);
    database.filter(u"");
    EXPECT_EQ(database.entries().size(), CityDatabase::max_matches);
    EXPECT_EQ(database.matches().size(), CityDatabase::max_matches);
    EXPECT_EQ(database.entries().back().second, names[CityDatabase::max_matches - 1]);

    // A first run with a text reads on until it has that many matches, here every record.
    CityDatabase narrowed(listed);
    // With 38814 records, 19407 match "a". That stays below the cap of 38804 matches, so reading
    // goes on to the end and every record is kept.
    narrowed.filter(u"a");
    EXPECT_EQ(narrowed.entries().size(), total);
    EXPECT_EQ(narrowed.matches().size(), total / 2);
    EXPECT_EQ(narrowed.match(0).second, u"A1");
}

TEST_F(CityDatabaseTest, LaterRunsStopAtTheCapToo)
{
    const uint32_t total = CityDatabase::max_matches + 10;
    std::vector<String> names;
    for (uint32_t i = 0; i < total; ++i)
        names.push_back(u"C" + widen(std::to_string(i)));
    write_names(names);
    CityDatabase database(listed);
    // Nothing matches "x", so the cap is never reached and the load keeps all the records. The
    // next search then has more than the cap to choose from.
    database.filter(u"x");
    ASSERT_EQ(database.entries().size(), total);
    database.filter(u"c");
    EXPECT_EQ(database.matches().size(), CityDatabase::max_matches);
}

// A damaged file yields the records before the damage, and never reads out of bounds.
TEST_F(CityDatabaseTest, DamagedFilesYieldWhatCameBeforeTheDamage)
{
    using namespace codes_writer;
    const std::string two = records(named({ u"Aachen", u"Bonn" }));
    const std::string third_code = string(u"T0000003");
    struct Case {
        const char* what;
        std::string bytes;
        Names names;
        bool damaged;
    };
    // `damaged`: the search says that the database is damaged (a file that ends before the
    // records it announces, or announces none).
    const Case cases[] = {
        { "empty file", "", {}, true },
        { "count cut short", "\x02\x00", {}, true },
        { "negative count", integer(-3, 4) + two, {}, true },
        { "count below the records", integer(1, 4) + two, { "Aachen" }, false },
        { "count above the records", integer(5, 4) + two, { "Aachen", "Bonn" }, true },
        { "name cut short", integer(3, 4) + two + third_code + string(u"Köln").substr(0, 5), { "Aachen", "Bonn" }, true },
        { "code without name", integer(3, 4) + two + third_code, { "Aachen", "Bonn" }, true },
        { "long form wider than four bytes", integer(3, 4) + two + third_code + integer(-5, 1) + integer(4, 5) + units(u"Köln"),
            { "Aachen", "Bonn" }, true },
        { "long form count zero", integer(3, 4) + two + third_code + integer(-1, 1) + integer(0, 1) + string(u"T0000004"),
            { "Aachen", "Bonn" }, true },
        { "lying long count", integer(3, 4) + two + third_code + integer(-4, 1) + integer(0x7FFFFFFF, 4) + units(u"Köln"),
            { "Aachen", "Bonn" }, true },
        { "long forms read", integer(2, 4) + long_string(u"T0000001", 4) + long_string(u"Aachen", 1) + string(u"T0000002") + long_string(u"Bonn", 3),
            { "Aachen", "Bonn" }, false },
        { "whole file", integer(2, 4) + two, { "Aachen", "Bonn" }, false },
    };
    for (const Case& c : cases) {
        write_codes(c.bytes);
        CityDatabase database(listed);
        database.filter(u"");
        EXPECT_EQ(matched_names(database), c.names) << c.what;
        EXPECT_EQ(database.entries().size(), c.names.size()) << c.what;
        EXPECT_EQ(database.damaged(), c.damaged) << c.what;
    }
}

TEST_F(CityDatabaseTest, AMissingFileIsTriedAgainByTheNextSearch)
{
    CityDatabase database(listed);
    database.filter(u"");
    EXPECT_TRUE(database.entries().empty());
    EXPECT_TRUE(database.matches().empty());
    EXPECT_TRUE(database.letters().empty());
    EXPECT_TRUE(database.damaged()) << "a missing database is a broken install";

    write_names({ u"Aachen", u"Bonn" });
    database.filter(u"b");
    EXPECT_EQ(database.entries().size(), 2u);
    EXPECT_EQ(matched_names(database), (Names { "Bonn" }));
    EXPECT_FALSE(database.damaged());

    // Once read, the records stay: a changed file is not read again.
    write_names({ u"Cottbus" });
    database.filter(u"");
    EXPECT_EQ(matched_names(database), (Names { "Aachen", "Bonn" }));
}

TEST_F(CityDatabaseTest, TheFirstLoadLogsItsCountAndTime)
{
    // Logging is switched on from off, so the log starts anew in this test's temp folder.
    get_log();
    // Must come after the get_log() above, which sees the switch while it is still off; the log is
    // made anew only on a change.
    ASSERT_TRUE(reg_set_dword(MAKER_KEY, u"Log", 1));
    write_names({ u"Aachen", u"Bonn", u"Bremen" });
    CityDatabase database(listed);
    // The load matches Bonn and Bremen, hence "Filtered 2" below. The second search matches three
    // and must add no line.
    database.filter(u"b");
    database.filter(u"");
    get_log().flush();
    // Switches logging off again, and the get_log() after it takes note, so that the next test
    // starts from off.
    ASSERT_TRUE(reg_set_dword(MAKER_KEY, u"Log", 0));
    get_log();

    std::string bytes = TestFolders::read_file(folders.temp() + "/Weather.txt");
    ASSERT_GE(bytes.size(), 2u);
    // The file starts with the UTF-16 little-endian byte order mark.
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::string log = TestFolders::read_utf16_file(folders.temp() + "/Weather.txt");
    // One line, for the load only; the seconds are a fraction.
    EXPECT_EQ(log.find("Filtered "), log.rfind("Filtered ")) << log;
    size_t at = log.find("Filtered 2 for ");
    // Needed besides the check above, since find() and rfind() also agree when the line is not
    // there at all.
    ASSERT_NE(at, std::string::npos) << log;
    size_t end = log.find(" seconds.\n", at);
    ASSERT_NE(end, std::string::npos) << log;
    // "Filtered 2 for " is 15 characters long, so this cuts out the number alone.
    std::string seconds = log.substr(at + 15, end - at - 15);
    EXPECT_NE(seconds.find('.'), std::string::npos) << seconds;
    EXPECT_GE(std::stod(seconds), 0.0);
}

TEST_F(CityDatabaseTest, AMissingFileLogsNoMatches)
{
    get_log();
    ASSERT_TRUE(reg_set_dword(MAKER_KEY, u"Log", 1));
    CityDatabase database(listed);
    database.filter(u"");
    get_log().flush();
    ASSERT_TRUE(reg_set_dword(MAKER_KEY, u"Log", 0));
    get_log();
    std::string bytes = TestFolders::read_file(folders.temp() + "/Weather.txt");
    // Looks for the UTF-16 bytes themselves: 26 bytes are 13 characters, "Filtered 0 fo". The
    // literal is split before the digit 0 because "\00" would be read as a single octal escape.
    EXPECT_NE(bytes.find(std::string("F\0i\0l\0t\0e\0r\0e\0d\0 \0" "0\0 \0f\0o\0r\0", 26)), std::string::npos);
}

}

namespace {

// Records T0000001 to T0000004 and the other names of the first, third and fourth.
class OtherNamesTest : public CityDatabaseTest {
protected:
    void SetUp() override
    {
        write_names({ u"London, England, United Kingdom", u"Londrina, Parana, Brazil", u"Moscow, Moscow, Russia",
            u"Munich, Bavaria, Germany" });
        write_other_names({ { u"T0000001", { u"Londres", u"Londra" } }, { u"T0000003", { u"Moskau", u"Москва" } },
            { u"T0000004", { u"München", u"Monaco di Baviera" } } });
    }
    void write_other_names(const std::vector<codes_writer::OtherNames>& list)
    {
        TestFolders::write_file(folders.app() + "/othernames.dat", codes_writer::other_names_file(list));
    }
    // The matches as "name" or "name / other name".
    static Names shown(const CityDatabase& database)
    {
        Names rows;
        for (uint32_t position = 0; position < database.matches().size(); ++position) {
            std::string row = to_utf8(database.match(position).second);
            if (!database.matched_other_name(position).empty())
                row += " / " + to_utf8(String(database.matched_other_name(position)));
            rows.push_back(row);
        }
        return rows;
    }
};

}

TEST_F(OtherNamesTest, APlaceIsFoundByItsOtherNamesWithoutCaseOrAccents)
{
    struct Case {
        String text;
        Names rows;
    };
    const Case cases[] = {
        // Its own name first: "lond" finds London by it and Londrina too.
        { u"lond", { "London, England, United Kingdom", "Londrina, Parana, Brazil" } },
        { u"londres", { "London, England, United Kingdom / Londres" } },
        { u"LONDRA", { "London, England, United Kingdom / Londra" } },
        { u"Моск", { "Moscow, Moscow, Russia / Москва" } },
        { u"моск", { "Moscow, Moscow, Russia / Москва" } },
        { u"mosk", { "Moscow, Moscow, Russia / Moskau" } },
        { u"münch", { "Munich, Bavaria, Germany / München" } },
        { u"munch", { "Munich, Bavaria, Germany / München" } },
        { u"MÜNCHEN", { "Munich, Bavaria, Germany / München" } },
        { u"mo", { "Moscow, Moscow, Russia", "Munich, Bavaria, Germany / Monaco di Baviera" } },
        // Only the start of a name: "baviera" is inside "Monaco di Baviera".
        { u"baviera", {} },
        { u"münchen x", {} },
    };
    CityDatabase database(listed);
    database.filter(u"");
    EXPECT_EQ(database.other_name_count(), 6u);
    for (const Case& c : cases) {
        database.filter(c.text);
        EXPECT_EQ(shown(database), c.rows) << to_utf8(c.text);
        // The ruler's letters are those of the names shown.
        if (!c.rows.empty()) {
            EXPECT_EQ(to_utf8(database.letters().front()), c.rows.front().substr(0, 1)) << to_utf8(c.text);
        }
    }
}

TEST_F(OtherNamesTest, TheFirstSearchAndTheListedCitiesTreatOtherNamesAlike)
{
    // A first search with a text (the database read then) finds by other names too.
    CityDatabase first(listed);
    first.filter(u"londres");
    EXPECT_EQ(shown(first), Names { "London, England, United Kingdom / Londres" });
    // A listed city is left out, whichever name found it; removing a row keeps the other rows'
    // names with them.
    listed.names = { u"Moscow, Moscow, Russia" };
    first.filter(u"mo");
    EXPECT_EQ(shown(first), Names { "Munich, Bavaria, Germany / Monaco di Baviera" });
    listed.names.clear();
    first.filter(u"mo");
    first.remove_match(0);
    EXPECT_EQ(shown(first), Names { "Munich, Bavaria, Germany / Monaco di Baviera" });
}

TEST_F(OtherNamesTest, AFileOfOtherCodesOrDamageGivesNoCityAnotherCitysNames)
{
    // A code that codes.dat does not have ends the other names there; those before it stay.
    write_other_names({ { u"T0000001", { u"Londres" } }, { u"X0000009", { u"Somewhere" } }, { u"T0000004", { u"München" } } });
    CityDatabase database(listed);
    database.filter(u"londres");
    EXPECT_EQ(shown(database), Names { "London, England, United Kingdom / Londres" });
    database.filter(u"münch");
    EXPECT_EQ(shown(database), Names {});
    database.filter(u"some");
    EXPECT_EQ(shown(database), Names {});

    // Cut inside a name: what came before the cut is kept.
    std::string bytes = codes_writer::other_names_file({ { u"T0000001", { u"Londres" } }, { u"T0000004", { u"München" } } });
    TestFolders::write_file(folders.app() + "/othernames.dat", bytes.substr(0, bytes.size() - 3));
    CityDatabase cut(listed);
    cut.filter(u"londres");
    EXPECT_EQ(shown(cut), Names { "London, England, United Kingdom / Londres" });
    cut.filter(u"münch");
    EXPECT_EQ(shown(cut), Names {});

    // No file: own names only.
    std::filesystem::remove(folders.app() + "/othernames.dat");
    CityDatabase none(listed);
    none.filter(u"londres");
    EXPECT_EQ(shown(none), Names {});
    none.filter(u"lond");
    EXPECT_EQ(shown(none).size(), 2u);
}

// A link to a device read without end; a file far beyond any database took its size in memory.
// Both are a damaged database, found at once.
TEST_F(CityDatabaseTest, ADeviceOrAHugeFileIsADamagedDatabase)
{
    const std::string path = folders.app() + "/codes.dat";
    std::filesystem::create_symlink("/dev/zero", path);
    CityDatabase from_device(listed);
    from_device.filter(u"");
    EXPECT_TRUE(from_device.damaged());
    EXPECT_TRUE(from_device.entries().empty());

    std::filesystem::remove(path);
    write_names({ u"Aachen", u"Bonn" });
    ASSERT_EQ(truncate(path.c_str(), off_t { CityDatabase::max_file_bytes } + 1), 0);
    CityDatabase huge(listed);
    huge.filter(u"");
    EXPECT_TRUE(huge.damaged());
    EXPECT_TRUE(huge.entries().empty());
}
