/*
 * Feeds tab-separated text to PlaceTable, once from memory with deliberate damage and once from a
 * file, and checks which lines become places. Lookup goes by code, and the table counts the lines
 * it had to skip.
 */
#include "gateway/PlaceTable.h"

#include <gtest/gtest.h>

namespace {

TEST(PlaceTable, ReadsPlacesAndSkipsWhatIsNone)
{
    // The byte order mark is a literal of its own because "\xBF" would otherwise swallow the "c"
    // of "code" as another hex digit. Three places remain; the four skipped are the bad code,
    // latitude 91, longitude "east" and the line short of columns.
    PlaceTable table = PlaceTable::parse(
        "\xEF\xBB\xBF" "code\tlatitude\tlongitude\tcountry\tpopulation\tname\r\n"
        "GMXX0007\t52.52437\t13.41053\tDE\t3426354\tBerlin\r\n"
        "NOXX0029\t69.6489\t18.95508\tNO\t52436\tTroms\xC3\xB8\n"
        "\n"
        "BAD-CODE\t1\t2\tXX\t0\tBad code\n"
        "XXXX0001\t91\t2\tXX\t0\tLatitude out of range\n"
        "XXXX0002\t1\teast\tXX\t0\tLongitude not a number\n"
        "XXXX0003\t1\t2\tXX\n"
        "GMXX0007\t0\t0\tXX\t0\tSecond Berlin\n"
        "XXXX0004\t-33.5\t-180\tX\x01Y\t0\tBroken \xFF name\n");
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.skipped_lines(), 4u);
    const Place* berlin = table.find("GMXX0007");
    ASSERT_TRUE(berlin);
    // The later GMXX0007 line says 0 and 0, so this also shows that the first line for a code
    // wins.
    EXPECT_DOUBLE_EQ(berlin->latitude, 52.52437);
    EXPECT_DOUBLE_EQ(berlin->longitude, 13.41053);
    EXPECT_EQ(berlin->name, "Berlin");
    EXPECT_EQ(berlin->country, "DE");
    EXPECT_EQ(table.find("NOXX0029")->name, "Troms\xC3\xB8");
    const Place* broken = table.find("XXXX0004");
    ASSERT_TRUE(broken);
    // The control byte 0x01 is dropped from the text, while the invalid UTF-8 byte 0xFF becomes
    // U+FFFD.
    EXPECT_EQ(broken->country, "XY");
    EXPECT_EQ(broken->name, "Broken \xEF\xBF\xBD name");
    EXPECT_FALSE(table.find("gmxx0007"));
}

TEST(PlaceTable, LoadsTheShippedTestTable)
{
    std::string error;
    auto table = PlaceTable::load(std::string(WEATHER_TEST_DATA) + "/gateway/places.tsv", error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->skipped_lines(), 0u);
    EXPECT_TRUE(table->find("USNY0996"));
    EXPECT_FALSE(PlaceTable::load("/nonexistent/places.tsv", error));
    EXPECT_NE(error.find("/nonexistent/places.tsv"), std::string::npos);
}

}
