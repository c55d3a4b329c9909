// The database that ships in the program folder: what the search and the feed gateway rely on.

#include "weather/CityDatabase.h"

#include "tests/support/TestFolders.h"

#include "runtime/CityCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace {

// Reports no city as listed, so the search leaves nothing out and its matches can be compared with
// the whole database.
class NoCities final : public ListedCities {
public:
    bool lists_city(StringView) const override { return false; }
};

class ShippedCityDatabase : public ::testing::Test {
protected:
    // Runs once for the suite, so the large file is loaded a single time. The tests share this
    // database and count on its empty filter; one that needs another filter creates its own.
    static void SetUpTestSuite()
    {
        s_folders = new TestFolders;
        s_database = new CityDatabase(s_listed, from_utf8(std::string(WEATHER_APP_DIR) + "/codes.dat"));
        // The empty filter makes every entry a match, which the position loops below rely on.
        s_database->filter(u"");
    }
    static void TearDownTestSuite()
    {
        delete s_database;
        delete s_folders;
    }

    // Looks for the exact full name among the current matches, so the answer depends on the filter
    // in force.
    static bool has_match(const String& name)
    {
        for (uint32_t position = 0; position < s_database->matches().size(); ++position) {
            if (s_database->match(position).second == name)
                return true;
        }
        return false;
    }

    static inline TestFolders* s_folders;
    // Handed to the database at construction. As a static member it also serves the databases that
    // single tests create.
    static inline NoCities s_listed;
    static inline CityDatabase* s_database;
};

TEST_F(ShippedCityDatabase, HoldsUpToTheCapOfValidUniqueCodes)
{
    const auto& entries = s_database->entries();
    ASSERT_GT(entries.size(), 30000u);
    // Above the cap, the empty filter could not return the whole database, and the size comparison
    // that follows would fail.
    ASSERT_LE(entries.size(), CityDatabase::max_matches);
    EXPECT_EQ(s_database->matches().size(), entries.size());
    // Views into the entries avoid copying tens of thousands of strings. They stay valid because
    // the database is not changed during the loop.
    std::set<StringView> codes;
    std::set<StringView> names;
    for (const auto& [code, name] : entries) {
        ASSERT_TRUE(CityCode::is_valid(code)) << to_utf8(code);
        // insert reports false in its second member when the value is already there, which reveals
        // a duplicate.
        EXPECT_TRUE(codes.insert(code).second) << "code given twice: " << to_utf8(code);
        EXPECT_TRUE(names.insert(name).second) << "name given twice: " << to_utf8(name);
        // "City, Region, Country" or "City, Country": the main screen shows the part before
        // the first comma.
        size_t comma = name.find(u", ");
        ASSERT_NE(comma, String::npos) << to_utf8(name);
        // A comma at position 0 would leave the main screen with an empty city name.
        EXPECT_GT(comma, 0u) << to_utf8(name);
    }
}

// The ruler's letters: every letter once, A to Z all there (the shipped names are Latin, with a
// few in other scripts after them), and each jump lands on the first name under its letter.
TEST_F(ShippedCityDatabase, EveryLetterOnceAndEachJumpOnTheFirstNameUnderIt)
{
    const auto& letters = s_database->letters();
    // The set drops repeats, so a smaller size than the list means that some letter occurs twice.
    std::set<String> seen(letters.begin(), letters.end());
    EXPECT_EQ(seen.size(), letters.size()) << "a letter appears in two places";
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
        EXPECT_TRUE(seen.count(String(1, letter))) << static_cast<char>(letter);
    EXPECT_TRUE(std::is_sorted(letters.begin(), letters.end()));
    std::map<char16_t, uint32_t> first_under;
    // emplace keeps an existing key, so each initial retains the first position at which it
    // occurs. That is the independent answer the jumps are compared with.
    for (uint32_t position = 0; position < s_database->matches().size(); ++position)
        first_under.emplace(CityDatabase::initial_of(s_database->match(position).second), position);
    for (const String& letter : letters) {
        auto position = s_database->first_match_with_letter(letter);
        ASSERT_TRUE(position.has_value()) << to_utf8(letter);
        EXPECT_EQ(*position, first_under[letter[0]]) << to_utf8(letter);
    }
}

TEST_F(ShippedCityDatabase, FindsWellKnownCities)
{
    for (const char16_t* name : { u"Springfield, Illinois, United States", u"Berlin, State of Berlin, Germany",
             u"Tokyo, Japan", u"Washington, District of Columbia, United States", u"São Paulo, Brazil",
             u"Zürich, Zurich, Switzerland" })
        EXPECT_TRUE(has_match(name)) << to_utf8(name);

    // A separate database, because filtering the shared one would change the matches that the
    // other tests see.
    CityDatabase database(s_listed, from_utf8(std::string(WEATHER_APP_DIR) + "/codes.dat"));
    database.filter(u"");
    database.filter(u"springfield");
    EXPECT_GE(database.matches().size(), 5u);
    // Typed in lower case, yet each match must start with "Springfield", which is the 11
    // characters compared here.
    for (uint32_t position = 0; position < database.matches().size(); ++position)
        EXPECT_EQ(database.match(position).second.substr(0, 11), u"Springfield");
}

TEST_F(ShippedCityDatabase, FindsCitiesByTheirNamesInOtherLanguages)
{
    // text is what the user types, city the entry that must be found, and other the foreign name
    // reported as the reason for the match.
    struct Case {
        String text;
        String city;
        String other;
    };
    // The typed text may be just the beginning of a name, in any case, and without its accents:
    // both "münch" and "munch" lead to München.
    const Case cases[] = {
        { u"Моск", u"Moscow, Russia", u"Москва" },
        { u"münch", u"Munich, Bavaria, Germany", u"München" },
        { u"munch", u"Munich, Bavaria, Germany", u"München" },
        { u"varsovie", u"Warsaw, Mazovia, Poland", u"Varsovie" },
        { u"londres", u"London, England, United Kingdom", u"Londres" },
        { u"Warschau", u"Warsaw, Mazovia, Poland", u"Warschau" },
        { u"Рим", u"Rome, Lazio, Italy", u"Рим" },
    };
    CityDatabase database(s_listed, from_utf8(std::string(WEATHER_APP_DIR) + "/codes.dat"));
    database.filter(u"");
    EXPECT_GT(database.other_name_count(), 50000u);
    for (const Case& c : cases) {
        database.filter(c.text);
        bool found = false;
        // City and other name must agree at the same position; finding them in two different
        // matches is not enough. The loop ends at the first hit.
        for (uint32_t position = 0; position < database.matches().size() && !found; ++position)
            found = database.match(position).second == c.city && database.matched_other_name(position) == c.other;
        EXPECT_TRUE(found) << to_utf8(c.text);
    }
}

// places.tsv lists the same places in the same order, with their coordinates.
TEST_F(ShippedCityDatabase, PlacesTableMatchesTheDatabase)
{
    std::istringstream table(TestFolders::read_file(std::string(WEATHER_APP_DIR) + "/places.tsv"));
    std::string line;
    // Takes the header off first, so that row 0 is the first place and lines up with entry 0.
    ASSERT_TRUE(std::getline(table, line));
    EXPECT_EQ(line, "code\tlatitude\tlongitude\tcountry\tpopulation\tname");
    const auto& entries = s_database->entries();
    size_t row = 0;
    while (std::getline(table, line)) {
        // Stops the test before a surplus line would index past the end of the entries.
        ASSERT_LT(row, entries.size());
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        // Must be an assertion that ends the test, since the checks below index up to field 5.
        ASSERT_EQ(fields.size(), 6u) << line;
        EXPECT_EQ(from_utf8(fields[0]), entries[row].first) << line;
        EXPECT_EQ(from_utf8(fields[5]), entries[row].second) << line;
        double latitude = std::stod(fields[1]);
        double longitude = std::stod(fields[2]);
        EXPECT_TRUE(latitude >= -90 && latitude <= 90) << line;
        EXPECT_TRUE(longitude >= -180 && longitude <= 180) << line;
        EXPECT_EQ(fields[3].size(), 2u) << line;
        // The country is also the first two letters of the code, so the two columns must agree.
        EXPECT_EQ(fields[3], fields[0].substr(0, 2)) << line;
        EXPECT_GT(std::stol(fields[4]), 0) << line;
        ++row;
    }
    // Catches a table that ends too early, which the check inside the loop cannot see.
    EXPECT_EQ(row, entries.size());
}

}
