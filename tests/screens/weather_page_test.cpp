// One weather page and its forecast lines: what each text and picture shows for a city's record.

#include "tests/screens/ScreensFixture.h"

#include "runtime/LanguageTable.h"
#include "runtime/Paths.h"
#include "screens/FormMain.h"
#include "screens/IconPageWidget.h"
#include "screens/WeatherView.h"
#include "skin/ImageWidget.h"
#include "skin/Properties.h"
#include "skin/TextWidget.h"

#include <filesystem>
#include <fstream>
#include <limits>

namespace {

TEST(WeatherViewName, KeepsTheCityWithoutCountryOrRegion)
{
    struct Case {
        const char16_t* name;
        const char16_t* shown;
    } cases[] = {
        { u"London, United Kingdom", u"London" },
        { u"Springfield (Illinois), United States", u"Springfield" },
        { u"Halle (Saale)", u"Halle" },
        { u"Reykjavik", u"Reykjavik" },
        { u"St. John's, Newfoundland (Canada)", u"St. John's" },
        { u"(Nowhere)", u"" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeatherView::display_name(c.name), c.shown) << to_utf8(c.name);
}

class WeatherPageTest : public ScreensTest { };

TEST_F(WeatherPageTest, ShowsTheCurrentConditionsAndFiveLinesOfAWeekLongForecast)
{
    write_cities({ city("Berlin, State of Berlin, Germany", "DE160081", 3, 26, 7) });
    start();
    FormMain& main = show_main();
    IconPageWidget& strip = main.pages();
    ASSERT_EQ(strip.page_count(), 2u); // Berlin and the promotion page
    WeatherView& page = strip.page(0);
    EXPECT_EQ(page.ctext().text(), u"Berlin");
    EXPECT_EQ(page.wtext().text(), u"+3\u00b0");
    EXPECT_EQ(page.picture_source(), page.find(u"image26"));
    EXPECT_TRUE(page.mtext().text().starts_with(u"Last update: ")) << to_utf8(page.mtext().text());

    ASSERT_EQ(page.lines().size(), WeatherView::MAX_LINES);
    const WeatherLine& today = *page.lines()[0];
    EXPECT_EQ(today.day_label().text(), u"Today");
    EXPECT_EQ(page.lines()[1]->day_label().text(), u"Tomorrow");
    EXPECT_EQ(page.lines()[2]->day_label().text(), page.lines()[2]->day().date.format_date(false));
    EXPECT_EQ(today.weekday().text(), day_name(today.day().date.day_of_week(), true));
    EXPECT_EQ(today.high().text(), u"+5\u00b0");
    EXPECT_EQ(today.low().text(), u"0\u00b0");
    EXPECT_EQ(today.picture_source(), today.find(u"image26"));

    // The lines lie under the lowest of name, temperature and picture, one under the other,
    // each as wide as the page and at least its design height tall.
    int below = std::max({ page.ctext().position().y + page.ctext().size().height,
                    page.wtext().position().y + page.wtext().size().height,
                    page.image().position().y + page.image().size().height })
        + 2;
    EXPECT_EQ(page.line_position(0), (Point { 0, below }));
    EXPECT_EQ(today.size(), (Size { 240, 32 }));
    EXPECT_EQ(page.line_position(3), (Point { 0, below + 3 * 32 }));
}

TEST_F(WeatherPageTest, ACityWithoutDataKeepsTheSkinTemperatureAndSaysNoUpdate)
{
    City empty = city("Oslo, Norway", "NOXX0029", NO_TEMPERATURE, 48, 0);
    empty.request_date = DateTime();
    write_cities({ empty });
    start();
    FormMain& main = show_main();
    WeatherView& page = main.pages().page(0);
    EXPECT_EQ(page.wtext().text(), u"--");
    EXPECT_EQ(page.mtext().text(), u"No update");
    EXPECT_EQ(page.picture_source(), page.find(u"imagebad"));
    EXPECT_TRUE(page.lines().empty());
}

TEST_F(WeatherPageTest, TheLastUpdateLineNamesTheDayAndTimeOrSaysNoUpdateAfterThreeYears)
{
    start();
    CalendarFields fields;
    fields.year = 2026;
    fields.month = 12;
    fields.day = 18;
    fields.hour = 9;
    fields.minute = 5;
    DateTime request = DateTime::from_fields(fields);
    fields.year = 2028;
    DateTime two_years_on = DateTime::from_fields(fields);
    fields.year = 2029;
    fields.month = 1;
    DateTime three_years_on = DateTime::from_fields(fields);
    EXPECT_EQ(WeatherView::last_update_text(*properties, request, two_years_on),
        u"Last update: " + request.format_day_month(true) + u", " + request.format_time(false));
    EXPECT_EQ(WeatherView::last_update_text(*properties, request, three_years_on), u"No update");
    EXPECT_EQ(WeatherView::last_update_text(*properties, DateTime(), request), u"No update");
}

TEST_F(WeatherPageTest, ThePromotionPageShowsItsFixedTexts)
{
    start();
    FormMain& main = show_main();
    ASSERT_EQ(main.pages().page_count(), 1u);
    WeatherView& page = main.pages().page(0);
    EXPECT_TRUE(page.is_promotion());
    EXPECT_EQ(page.ctext().text(), WeatherView::PROMOTION_TITLE);
    EXPECT_EQ(page.wtext().text(), WeatherView::PROMOTION_OFFER);
    EXPECT_EQ(page.mtext().text(), WeatherView::PROMOTION_NOTE);
    EXPECT_TRUE(page.lines().empty());
}

}

TEST_F(WeatherPageTest, TheLastUpdatePhrasesComeFromTheLanguageFileUnderKeysOfOneWord)
{
    start();
    DateTime request = DateTime::from_fields([] {
        CalendarFields fields;
        fields.year = 2026;
        fields.month = 12;
        fields.day = 18;
        fields.hour = 9;
        fields.minute = 5;
        return fields;
    }());
    // A file cannot define "Last update: " itself: its key would end at the first space.
    std::string path = folders.app() + "/german.lng";
    {
        std::ofstream file(path, std::ios::binary);
        file << "LastUpdate=Letzte Aktualisierung: \r\nNoUpdate=Keine Aktualisierung\r\n";
    }
    Properties german;
    ASSERT_TRUE(load_language_file(german, from_utf8(path)));
    EXPECT_EQ(WeatherView::last_update_text(german, request, request),
        u"Letzte Aktualisierung: " + request.format_day_month(true) + u", " + request.format_time(false));
    EXPECT_EQ(WeatherView::last_update_text(german, DateTime(), request), u"Keine Aktualisierung");
}

TEST_F(WeatherPageTest, APageLooksForItsFileEveryTenthOfASecondOnlyWhileItsCityWaits)
{
    City waiting = city("Oslo, Norway", "NOXX0029", NO_TEMPERATURE, 48, 0);
    write_cities({ city("Berlin, State of Berlin, Germany", "DE160081", 3, 26, 7), waiting });
    std::filesystem::remove(to_utf8(expand_path(forecast_file_name(waiting.city_code))));
    start();
    FormMain& main = show_main();
    IconPageWidget& strip = main.pages();
    ASSERT_EQ(strip.page_count(), 3u);
    WeatherView* pages[3] {}; // Berlin, Oslo, the promotion page
    for (size_t i = 0; i < strip.page_count(); ++i) {
        WeatherView& page = strip.page(i);
        pages[page.is_promotion() ? 2 : settings->city(page.storage_index()).city_code == waiting.city_code ? 1 : 0] = &page;
    }
    ASSERT_TRUE(pages[0] && pages[1] && pages[2]);
    ASSERT_TRUE(settings->city(pages[1]->storage_index()).need_reload);
    const double never = std::numeric_limits<double>::infinity();
    EXPECT_EQ(pages[0]->idle_tick_period(), never) << "a fresh city";
    EXPECT_EQ(pages[1]->idle_tick_period(), WeatherView::FILE_LOOK_PERIOD) << "a city that waits";
    EXPECT_EQ(pages[2]->idle_tick_period(), never) << "the promotion page";
    EXPECT_EQ(main.root().idle_tick_period(), WeatherView::FILE_LOOK_PERIOD) << "the screen asks for the waiting page";

    // The file arrives: once picked up, nothing needs a tick.
    City arrived = waiting;
    arrived.temp = 5;
    arrived.request_date = DateTime::now();
    ASSERT_TRUE(save_forecast(arrived));
    tavlo::Application::instance().tick(0.01);
    EXPECT_EQ(pages[1]->wtext().text(), u"+5\u00b0");
    EXPECT_EQ(main.root().idle_tick_period(), never);
}
