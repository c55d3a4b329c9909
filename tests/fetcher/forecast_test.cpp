// The forecast file: what the fetcher writes, what the interface reads back, and how the
// reader copes with files that are only partly right.

#include "fetcher/Forecast.h"
#include "runtime/Paths.h"
#include "tests/fetcher/FetcherTesting.h"

#include "tests/support/CalendarDates.h"
#include "tests/support/CityCodes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Round-trips a City record through save_forecast and load_from_xml, and feeds the reader
// hand-written XML to see which fields change. The fixture's write and read go straight to the
// file, so the writer and the reader can each be checked without the other. A caller of
// load_from_xml prepares the City first: city_code picks the file, and a field the file does not
// supply keeps its earlier value. full_record gives the tests a known record and expect_same
// compares two of them. The last test covers format_temperature alone and needs no file.
class ForecastFile : public ::testing::Test {
protected:
    std::string path(const std::string& code) const { return m_folders.app() + "/downloads/_" + code + ".xml"; }
    void write(const std::string& code, const std::string& xml) const { TestFolders::write_file(path(code), xml); }
    std::string read(const std::string& code) const { return TestFolders::read_file(path(code)); }

    // gtest builds a new fixture for each test, so this is constructed before the test's body runs
    // and destroyed after it.
    TestFolders m_folders { "Weather" };
};

// The name (city) stays empty; tests that need one set it themselves. The one-digit minutes and
// seconds, 7 and 5, let the written file show its zero padding: "14 07 05.000000".
City full_record()
{
    City city;
    city.city_code = code_of(u"SZXX0033");
    city.rdate = u"Wed, 15 Mar 2006 2:50 pm CET";
    city.request_date = date_at(2006, 3, 15, 14, 7, 5);
    city.temp = -2;
    city.code = 14;
    city.days = {
        { date_at(2006, 3, 15), 1, -4, 14 },
        { date_at(2006, 3, 16), 3, -5, 30 },
        { date_at(2006, 3, 17), 7, -1, 32 },
    };
    return city;
}

// Leaves out city and need_reload, which tests check on their own. The size check is an ASSERT
// because the loop indexes both vectors; when it fails it leaves only this function, and the
// calling test goes on.
void expect_same(const City& read, const City& written)
{
    EXPECT_EQ(read.city_code, written.city_code);
    EXPECT_EQ(read.rdate, written.rdate);
    EXPECT_EQ(read.request_date, written.request_date);
    EXPECT_EQ(read.temp, written.temp);
    EXPECT_EQ(read.code, written.code);
    ASSERT_EQ(read.days.size(), written.days.size());
    for (size_t i = 0; i < read.days.size(); ++i) {
        EXPECT_EQ(read.days[i].date, written.days[i].date) << i;
        EXPECT_EQ(read.days[i].high, written.days[i].high) << i;
        EXPECT_EQ(read.days[i].low, written.days[i].low) << i;
        EXPECT_EQ(read.days[i].code, written.days[i].code) << i;
    }
}

TEST_F(ForecastFile, TheFileNameIsTheCodeInDownloads)
{
    EXPECT_EQ(forecast_file_name(code_of(u"ABCD0123")), u"%data_path%//downloads//_ABCD0123.xml");
    // native_path replaces %data_path% and leaves the doubled slashes alone. POSIX treats them as
    // one, so this is the same file that path() names with single slashes.
    EXPECT_EQ(native_path(forecast_file_name(code_of(u"ABCD0123"))), m_folders.app() + "//downloads//_ABCD0123.xml");
}

TEST_F(ForecastFile, WhatTheFetcherWritesTheInterfaceReadsBack)
{
    City written = full_record();
    written.city = u"Zürich"; // the fetcher never knows the name; the file carries it all the same
    ASSERT_TRUE(save_forecast(written));

    std::string xml = read("SZXX0033");
    EXPECT_NE(xml.find("2006 03 15 14 07 05.000000"), std::string::npos);
    // Weathers is a child of Current, with the days in order.
    size_t current = xml.find("<Current");
    size_t weathers = xml.find("<Weathers");
    size_t current_end = xml.find("</Current>");
    EXPECT_LT(current, weathers);
    EXPECT_LT(weathers, current_end);
    EXPECT_LT(xml.find("2006 03 15 00 00 00.000000"), xml.find("2006 03 16 00 00 00.000000"));

    City read;
    read.city_code = code_of(u"SZXX0033");
    // Set before loading, so that a reader that reset the flag would be caught by the last check.
    read.need_reload = true;
    load_from_xml(read);
    expect_same(read, written);
    EXPECT_EQ(read.city, u"Zürich");
    EXPECT_TRUE(read.need_reload) << "never stored, never read";
}

TEST_F(ForecastFile, TheFileIsTheDocumentElementAndNothingElse)
{
    // The exact bytes: no XML declaration, no other node, the elements and attributes in order.
    City written = full_record();
    written.days.resize(2);
    ASSERT_TRUE(save_forecast(written));
    // Tabs, the blank before "/>" and the final newline all count here. A day's attributes come in
    // another order than the fields of ForecastDay: { date, 1, -4, 14 } is written as code 14,
    // high 1, low -4.
    EXPECT_EQ(read("SZXX0033"),
        "<Main>\n"
        "\t<Create date=\"2006 03 15 14 07 05.000000\" rdate=\"Wed, 15 Mar 2006 2:50 pm CET\" />\n"
        "\t<Current city=\"\" city_code=\"SZXX0033\" temp=\"-2\" code=\"14\">\n"
        "\t\t<Weathers>\n"
        "\t\t\t<Weather date=\"2006 03 15 00 00 00.000000\" code=\"14\" high=\"1\" low=\"-4\" />\n"
        "\t\t\t<Weather date=\"2006 03 16 00 00 00.000000\" code=\"30\" high=\"3\" low=\"-5\" />\n"
        "\t\t</Weathers>\n"
        "\t</Current>\n"
        "</Main>\n");
}

TEST_F(ForecastFile, ARecordWithoutDataRoundTrips)
{
    City written;
    written.city_code = code_of(u"ABCD0123");
    // Half a second is exact both in binary and in six decimals, so the trip through text loses
    // nothing to rounding.
    written.request_date = date_at(2026, 12, 18, 9, 30, 7.5);
    ASSERT_TRUE(save_forecast(written));
    std::string xml = read("ABCD0123");
    // Missing values are written as their marker numbers, not left out, so the reader gets the
    // same markers back.
    EXPECT_NE(xml.find("temp=\"-1000\""), std::string::npos);
    EXPECT_NE(xml.find("code=\"-1\""), std::string::npos);
    EXPECT_NE(xml.find("07.500000"), std::string::npos) << "seconds below 10 get a leading 0";
    // The element must be there even with no days in it: the reader replaces the old days only
    // when it finds one.
    EXPECT_NE(xml.find("Weathers"), std::string::npos);

    City read;
    read.city_code = code_of(u"ABCD0123");
    read.days = full_record().days; // an empty Weathers clears the old days
    load_from_xml(read);
    expect_same(read, written);
    EXPECT_EQ(read.request_date.ticks(), written.request_date.ticks());
}

TEST_F(ForecastFile, ANameAlreadyKnownIsKept)
{
    City written = full_record();
    written.city = u"Other";
    ASSERT_TRUE(save_forecast(written));
    City read;
    read.city_code = code_of(u"SZXX0033");
    read.city = u"Zurich";
    load_from_xml(read);
    EXPECT_EQ(read.city, u"Zurich");

    // Now the file's name is the empty one, and it must not wipe the name the record already
    // holds.
    written.city.clear();
    ASSERT_TRUE(save_forecast(written));
    load_from_xml(read);
    EXPECT_EQ(read.city, u"Zurich");
}

TEST_F(ForecastFile, EachFieldIsReadOnItsOwn)
{
    write("SZXX0033",
        "<Main>"
        "<Create date=\"2006 03 15 14 07\" rdate=\"kept as it is\"/>"
        "<Current temp=\" -7 degrees\" code=\"x12\" city_code=\"SZXX0033\">"
        "<Weathers>"
        "<Weather date=\"2006 3 16 0 0 0\" code=\"30\" low=\"-5\"/>"
        "<Other high=\"+4\"/>"
        "</Weathers>"
        "</Current>"
        "</Main>");
    // Starting from a full record makes a refused value visible as the old one: "x12" leaves code
    // at 14, while " -7 degrees" replaces -2 with -7.
    City city = full_record();
    DateTime old_date = city.request_date;
    load_from_xml(city);
    EXPECT_EQ(city.request_date, old_date) << "a time stamp needs all six numbers";
    EXPECT_EQ(city.rdate, u"kept as it is");
    EXPECT_EQ(city.temp, -7) << "digits up to the first non-digit";
    EXPECT_EQ(city.code, 14) << "an integer needs a digit";
    EXPECT_EQ(city.city_code.text(), u"SZXX0033");
    ASSERT_EQ(city.days.size(), 2u) << "every child of Weathers, whatever its name";
    EXPECT_EQ(city.days[0].date, date_at(2006, 3, 16));
    EXPECT_EQ(city.days[0].code, 30);
    EXPECT_EQ(city.days[0].low, -5);
    // The old first day had a high of 1. Days are built anew from the file, not merged into the
    // old ones, so a missing attribute gives the default.
    EXPECT_EQ(city.days[0].high, NO_TEMPERATURE) << "a missing high for that day only";
    EXPECT_EQ(city.days[1].date, DateTime());
    EXPECT_EQ(city.days[1].high, 4);
    EXPECT_EQ(city.days[1].low, NO_TEMPERATURE);
    EXPECT_EQ(city.days[1].code, NO_CONDITION);
}

TEST_F(ForecastFile, WhatIsNotAForecastFileChangesNothing)
{
    struct Case { const char* name; const char* xml; bool keeps_days; };
    const Case cases[] = {
        { "no Main", "<Other><Create date=\"2006 03 15 14 07 05\"/></Other>", true },
        { "not XML", "Main Create date", true },
        { "empty", "", true },
        // A Main without Weathers fills what it has and leaves the old days.
        { "no Weathers", "<Main><Current temp=\"-2\"/></Main>", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("SZXX0033", c.xml);
        // A fresh record for each case, so a change made by one cannot carry over into the next.
        City city = full_record();
        load_from_xml(city);
        // The "no Weathers" case does have its temp read, but the -2 there equals the record's
        // own, so the same comparison holds.
        expect_same(city, full_record());
    }

    City missing = full_record();
    missing.city_code = code_of(u"NONE0000");
    load_from_xml(missing);
    EXPECT_EQ(missing.request_date, full_record().request_date);
}

TEST_F(ForecastFile, OnlyARealCodeMakesAFile)
{
    for (const char16_t* code : { u"", u"../../x1", u"SZXX003", u"SZXX0033/", u"SZ XX0033" }) {
        City city = full_record();
        // A text that from_text refuses becomes a default CityCode, and save_forecast must turn
        // that down instead of building a path from it.
        city.city_code = CityCode::from_text(code).value_or(CityCode());
        EXPECT_FALSE(save_forecast(city)) << to_utf8(code);
    }
    // is_empty throws when the folder is missing, so this also shows that the refusals above were
    // not caused by a missing folder.
    EXPECT_TRUE(std::filesystem::is_empty(m_folders.app() + "/downloads"));
}

TEST_F(ForecastFile, ANewFileReplacesTheOldOneWhole)
{
    // Far longer than the new file, so writing over it in place without cutting it off would leave
    // old bytes behind the new ones.
    write("SZXX0033", std::string(100000, ' ') + "<Main/>");
    City city = full_record();
    ASSERT_TRUE(save_forecast(city));
    City read;
    read.city_code = code_of(u"SZXX0033");
    load_from_xml(read);
    expect_same(read, city);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(entry_names(m_folders.app() + "/downloads"), std::vector<std::string> { "_SZXX0033.xml" });
}

TEST_F(ForecastFile, AMissingDownloadsFolderMeansNoFile)
{
    std::filesystem::remove_all(m_folders.app() + "/downloads");
    // The writer reports the failure and does not create the folder itself.
    EXPECT_FALSE(save_forecast(full_record()));
    EXPECT_FALSE(std::filesystem::exists(m_folders.app() + "/downloads"));
}

TEST(FormatTemperature, SignValueAndDegreeSign)
{
    // temp is in Celsius throughout; the flag picks the unit shown. Fahrenheit is temp * 9 / 5 +
    // 32 cut toward zero, and the sign comes from that result: -17 gives 1.4 and so "+1", although
    // the input is negative.
    struct Case { int32_t temp; bool celsius; String text; };
    const Case cases[] = {
        { 0, true, u"0\u00B0" },
        { 21, true, u"+21\u00B0" },
        { -5, true, u"-5\u00B0" },
        { -20, false, u"-4\u00B0" },
        { 0, false, u"+32\u00B0" },
        { -17, false, u"+1\u00B0" },  // 1.4 truncated
        { -18, false, u"0\u00B0" },   // -0.4 truncated toward zero, so no sign
        { -40, false, u"-40\u00B0" },
        { 37, false, u"+98\u00B0" },  // 98.6
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_temperature(c.temp, c.celsius), c.text) << c.temp << (c.celsius ? " C" : " F");
}

} // namespace
