/*
 * Checks how the platform layer picks a locale and a list of languages, and what dates, times, day
 * names and language numbers it makes from them. Two ways lead to a locale here: LocaleEnvironment
 * clears the process's locale variables so that a test can set its own, and ForcedLocale tests
 * name a locale outright through set_locale_for_testing(). Both settings belong to the whole
 * process, so each helper undoes its own when a test ends. Most formatting checks share one sample
 * moment and compare the text with what the locale would write.
 */
#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The afternoon of a Wednesday, 14:07:05. Day 15 cannot be mistaken for a month, hour 14 tells
// 12-hour from 24-hour clocks, and the single-digit month, minute and second show where zeros are
// added.
const LocalTime SAMPLE { 2006, 3, 15, 14, 7, 5, 0 };

// Sets the locale variables for one test and puts the old values back afterwards.
class LocaleEnvironment {
public:
    // Clears all five variables, so the machine's own settings cannot decide a result.
    LocaleEnvironment()
    {
        for (int i = 0; i < COUNT; ++i) {
            const char* value = std::getenv(NAMES[i]);
            // An optional keeps "not set" apart from "set but empty", and the copy outlives later
            // setenv() calls that may invalidate getenv()'s pointer.
            m_saved[i] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(NAMES[i]);
        }
    }
    ~LocaleEnvironment()
    {
        // The language of the texts is no environment variable, so the loop below would not
        // restore it. Left set, it would decide the dates in later tests.
        set_text_language("");
        for (int i = 0; i < COUNT; ++i) {
            if (m_saved[i])
                setenv(NAMES[i], m_saved[i]->c_str(), 1);
            else
                unsetenv(NAMES[i]);
        }
    }
    void set(const char* name, const char* value) { setenv(name, value, 1); }

private:
    static constexpr int COUNT = 5;
    // The position in this list is also the position in m_saved; a new name needs COUNT raised
    // with it.
    static constexpr const char* NAMES[COUNT] = { "LC_ALL", "LC_TIME", "LANG", "LANGUAGE", "LC_MESSAGES" };
    std::optional<std::string> m_saved[COUNT];
};

class ForcedLocale : public ::testing::Test {
protected:
    // Runs even when an assertion ended the test early. A forced locale left behind would win over
    // the environment in the LocaleChoice tests.
    void TearDown() override { set_locale_for_testing(""); }
};

bool contains(const std::u16string& text, const std::u16string& part)
{
    return text.find(part) != std::u16string::npos;
}

}

TEST(LocaleChoice, EnvironmentOrderAndPosixNames)
{
    LocaleEnvironment environment;
    // With no variable set and no texts loaded, the fallback is en_US.
    EXPECT_EQ(locale_name(), "en_US");

    environment.set("LANG", "ru_RU.UTF-8");
    EXPECT_EQ(locale_name(), "ru_RU");
    // Encoding and modifier are cut off, so "de_DE.UTF-8@euro" becomes "de_DE". LC_TIME also goes
    // before LANG, which still says Russian.
    environment.set("LC_TIME", "de_DE.UTF-8@euro");
    EXPECT_EQ(locale_name(), "de_DE");
    environment.set("LC_ALL", "fr_FR");
    EXPECT_EQ(locale_name(), "fr_FR");
    // C and POSIX name no language: the next variable decides.
    for (const char* posix : { "C", "POSIX", "C.UTF-8" }) {
        environment.set("LC_ALL", posix);
        EXPECT_EQ(locale_name(), "de_DE") << posix;
    }
    environment.set("LC_TIME", "C");
    environment.set("LANG", "POSIX");
    // LC_ALL still holds "C.UTF-8" from the loop's last round, so now all three variables name no
    // language and the fallback returns.
    EXPECT_EQ(locale_name(), "en_US");

    // The test seam wins over the environment until it is cleared.
    set_locale_for_testing("de_DE");
    EXPECT_EQ(locale_name(), "de_DE");
    set_locale_for_testing("");
    EXPECT_EQ(locale_name(), "en_US");
}

TEST(LocaleChoice, LanguagesAsADesktopSetsThem)
{
    using Names = std::vector<std::string>;
    LocaleEnvironment environment;
    // Unlike locale_name(), the list has no en_US fallback: no stated preference means an empty
    // list.
    EXPECT_EQ(language_preferences(), Names {});
    environment.set("LANG", "C.UTF-8");
    EXPECT_EQ(language_preferences(), Names {}) << "C names no language";
    environment.set("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(language_preferences(), Names { "fr_FR" });
    // LC_MESSAGES is the category of texts; LC_TIME is not.
    environment.set("LC_TIME", "ru_RU.UTF-8");
    environment.set("LC_MESSAGES", "de_DE.UTF-8");
    EXPECT_EQ(language_preferences(), Names { "de_DE" });
    environment.set("LC_ALL", "it_IT.UTF-8");
    EXPECT_EQ(language_preferences(), Names { "it_IT" });
    // LANGUAGE lists languages by priority, before the locale's own.
    environment.set("LANGUAGE", "pt_BR:pt::C:pl");
    // The list is split at the colons, and the empty entry and "C" are dropped. The locale's own
    // language, from LC_ALL, comes last.
    EXPECT_EQ(language_preferences(), (Names { "pt_BR", "pt", "pl", "it_IT" }));
    // The low ten bits hold the language without its region, and 22 is the number for Portuguese,
    // from "pt_BR" at the head of the list.
    EXPECT_EQ(default_language_id() & 0x3FF, 22) << "the first language is the device's";
}

TEST(LocaleChoice, DatesFollowTheTextsUnlessTheUserAskedOtherwise)
{
    LocaleEnvironment environment;
    environment.set("LANG", "C");
    set_text_language("de");
    EXPECT_EQ(locale_name(), "de") << "texts in German, so German dates";
    // A skeleton only says which fields are wanted and leaves order and punctuation to the locale,
    // hence the dot after 15. The picture "dd MMMM" in DatePictures gives "15 März" without it.
    EXPECT_EQ(format_date_skeleton(SAMPLE, u"ddMMMM"), u"15. März");
    environment.set("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(locale_name(), "de") << "the language chosen for the texts wins over LANG";
    environment.set("LC_TIME", "ru_RU.UTF-8");
    EXPECT_EQ(locale_name(), "ru_RU") << "LC_TIME asks for other dates";
    EXPECT_EQ(format_date_skeleton(SAMPLE, u"ddMMMM"), u"15 марта");
    environment.set("LC_ALL", "es_ES.UTF-8");
    EXPECT_EQ(locale_name(), "es_ES");
    environment.set("LC_ALL", "C.UTF-8");
    EXPECT_EQ(locale_name(), "ru_RU") << "C names no language";
    unsetenv("LC_TIME");
    // LC_ALL is still "C.UTF-8" and LANG is French, yet the language of the texts decides. The
    // order is LC_ALL, LC_TIME, the texts, then LANG.
    EXPECT_EQ(locale_name(), "de") << "a C locale keeps the dates of the texts";
    set_text_language("");
    unsetenv("LC_ALL");
    unsetenv("LC_TIME");
    EXPECT_EQ(locale_name(), "fr_FR") << "without texts loaded, LANG";
}

TEST_F(ForcedLocale, ShortDateOrder)
{
    set_locale_for_testing("en_US");
    EXPECT_TRUE(short_date_month_first());
    set_locale_for_testing("de_DE");
    EXPECT_FALSE(short_date_month_first());
    set_locale_for_testing("ja_JP");
    EXPECT_TRUE(short_date_month_first()); // 2000/11/22
    set_locale_for_testing("en_GB");
    EXPECT_FALSE(short_date_month_first());
}

TEST_F(ForcedLocale, TimeWithAndWithoutSeconds)
{
    set_locale_for_testing("de_DE");
    EXPECT_EQ(format_time(SAMPLE, TimeForm::WithSeconds), u"14:07:05");
    EXPECT_EQ(format_time(SAMPLE, TimeForm::HoursMinutes), u"14:07");
    set_locale_for_testing("en_US");
    // ICU puts a narrow no-break space or a space before PM depending on its version.
    EXPECT_TRUE(contains(format_time(SAMPLE, TimeForm::WithSeconds), u"2:07:05"));
    EXPECT_TRUE(contains(format_time(SAMPLE, TimeForm::WithSeconds), u"PM"));
    // The minute is 07, so ":05" could only come from the seconds.
    EXPECT_FALSE(contains(format_time(SAMPLE, TimeForm::HoursMinutes), u":05"));
    EXPECT_TRUE(contains(format_time(SAMPLE, TimeForm::HoursMinutes), u"2:07"));
}

TEST_F(ForcedLocale, ShortAndLongDates)
{
    set_locale_for_testing("de_DE");
    EXPECT_EQ(format_date(SAMPLE, false), u"15.03.06") << "the locale's own short date";
    EXPECT_EQ(format_date(SAMPLE, true), u"Mittwoch, 15. März 2006");
    set_locale_for_testing("en_US");
    EXPECT_EQ(format_date(SAMPLE, false), u"3/15/06");
    EXPECT_EQ(format_date(SAMPLE, true), u"Wednesday, March 15, 2006");
}

TEST_F(ForcedLocale, DatePictures)
{
    struct Case {
        const char* locale;
        // A picture fixes order, separators and digits, and the locale supplies only the names.
        // That is why en_US gives "03.15" here but "3/15" from format_numeric_day_month().
        std::u16string picture;
        std::u16string expected;
    };
    const Case cases[] = {
        { "en_US", u"MMMM dd", u"March 15" },
        { "en_US", u"MM.dd", u"03.15" },
        { "en_US", u"MMMM", u"March" },
        { "en_US", u"MMM", u"Mar" },
        { "de_DE", u"dd MMMM", u"15 März" },
        { "de_DE", u"dd.MM", u"15.03" },
        // With a day the month takes the form that goes with it; alone, the nominative.
        { "ru_RU", u"dd MMMM", u"15 марта" },
        { "ru_RU", u"MMMM", u"март" },
    };
    for (const Case& c : cases) {
        set_locale_for_testing(c.locale);
        EXPECT_EQ(format_date_picture(SAMPLE, c.picture), c.expected) << c.locale;
    }
}

TEST_F(ForcedLocale, DayAndMonthInDigitsFollowTheLocale)
{
    struct Case {
        const char* locale;
        std::u16string expected;
    };
    // The locale decides the order, the separator, the leading zeros and even a closing dot, as in
    // the German "15.3.".
    const Case cases[] = { { "en_US", u"3/15" }, { "de_DE", u"15.3." }, { "fr_FR", u"15/03" }, { "ru_RU", u"15.03" } };
    for (const Case& c : cases) {
        set_locale_for_testing(c.locale);
        EXPECT_EQ(format_numeric_day_month(SAMPLE), c.expected) << c.locale;
    }
}

TEST_F(ForcedLocale, DayNamesStartOnMonday)
{
    set_locale_for_testing("de_DE");
    EXPECT_EQ(day_name(0, true), u"Montag");
    EXPECT_EQ(day_name(6, true), u"Sonntag");
    EXPECT_EQ(day_name(0, false), u"Mo");
    set_locale_for_testing("en_US");
    EXPECT_EQ(day_name(2, true), u"Wednesday");
    EXPECT_EQ(day_name(5, false), u"Sat");
    // Days run from 0 for Monday to 6 for Sunday. Numbers outside that give an empty text and do
    // not wrap round to another day.
    EXPECT_EQ(day_name(7, true), u"");
    EXPECT_EQ(day_name(-1, true), u"");
    // The shortest names, for tight rooms: shorter than the abbreviations where the locale has them.
    EXPECT_EQ(shortest_day_name(2), u"We");
    EXPECT_EQ(shortest_day_name(7), u"");
    set_locale_for_testing("pt_PT");
    // In this locale the short form is as long as the full name, so only shortest_day_name() saves
    // room.
    EXPECT_EQ(day_name(6, false), u"domingo");
    EXPECT_EQ(shortest_day_name(6), u"dom.");
}

TEST_F(ForcedLocale, ImpossibleFieldsGiveNoText)
{
    set_locale_for_testing("en_US");
    // 2007 is no leap year, so 29 February does not exist. It must give no text and must not roll
    // over to 1 March; hour 25 and month 13 are refused likewise.
    EXPECT_EQ(format_date(LocalTime { 2007, 2, 29, 0, 0, 0, 0 }, false), u"");
    EXPECT_EQ(format_time(LocalTime { 2007, 1, 1, 25, 0, 0, 0 }, TimeForm::WithSeconds), u"");
    EXPECT_EQ(format_date_picture(LocalTime { 2007, 13, 1, 0, 0, 0, 0 }, u"MMMM"), u"");
}

TEST_F(ForcedLocale, DefaultLanguageNumber)
{
    struct Case {
        const char* locale;
        int primary;
    };
    const Case cases[] = {
        { "en_US", 9 }, { "en_GB", 9 }, { "ru_RU", 25 }, { "de_AT", 7 }, { "nb_NO", 20 },
        { "he_IL", 13 }, { "sr_RS", 26 }, { "be_BY", 35 }, { "ne_NP", 97 }, { "sd_PK", 89 },
        { "haw_US", 0 },
    };
    for (const Case& c : cases) {
        set_locale_for_testing(c.locale);
        // The mask drops the region, so en_US and en_GB both give 9. For haw_US the expected
        // number is 0.
        EXPECT_EQ(default_language_id() & 0x3FF, c.primary) << c.locale;
    }
    set_locale_for_testing("en_US");
    // 0x409 is 0x400 for the region plus 9 for English.
    EXPECT_EQ(default_language_id(), 0x409);
}

TEST(LowerCase, OneUnit)
{
    EXPECT_EQ(to_lower(u'A'), u'a');
    EXPECT_EQ(to_lower(u'z'), u'z');
    EXPECT_EQ(to_lower(u'7'), u'7');
    EXPECT_EQ(to_lower(u'Ä'), u'ä');
    EXPECT_EQ(to_lower(u'Я'), u'я');
    // A single unit has no neighbours to look at, so the result is the ordinary small sigma and
    // not the form used at the end of a word.
    EXPECT_EQ(to_lower(u'Σ'), u'σ');
    EXPECT_EQ(to_lower(char16_t(0xD801)), char16_t(0xD801)); // a lone surrogate stays
}
