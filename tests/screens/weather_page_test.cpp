// One weather page and its forecast lines: what each text and picture shows for a city's record.

#include "tests/screens/ScreensFixture.h"

#include "runtime/LanguageTable.h"
#include "runtime/Paths.h"
#include "screens/FormMain.h"
#include "screens/IconPageWidget.h"
#include "screens/WeatherView.h"
#include "platform/Locale.h"
#include "skin/Layout.h"
#include "skin/ImageWidget.h"
#include "skin/Properties.h"
#include "skin/TextWidget.h"
#include "tests/support/CalendarDates.h"

#include <filesystem>
#include <fstream>
#include <limits>

namespace {

// The name shown ends before the first comma or opening parenthesis, whichever comes first, and
// loses the blank in front of it. A name that opens with a parenthesis, such as "(Nowhere)",
// therefore comes out empty.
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

// The window stays open past midnight: the strip looks at the clock on its tick and every page
// shows its lines again for the new date, so "Today" moves on by one line.
TEST_F(WeatherPageTest, TheDayLabelsMoveOnWhenTheDateChanges)
{
    DateTime::set_now_for_testing(date_at(2026, 12, 18, 23, 59));
    write_cities({ city("Berlin, State of Berlin, Germany", "DE160081", 3, 26, 4), city("Oslo, Norway", "NOXX0029", -2, 30, 4) });
    start();
    FormMain& main = show_main();
    IconPageWidget& strip = main.pages();
    tick(2);
    std::vector<WeatherView*> pages;
    for (size_t i = 0; i < strip.page_count(); ++i) {
        if (!strip.page(i).is_promotion())
            pages.push_back(&strip.page(i));
    }
    ASSERT_EQ(pages.size(), 2u);
    for (WeatherView* page : pages) {
        ASSERT_GE(page->lines().size(), 3u);
        EXPECT_EQ(page->lines()[0]->day_label().text(), u"Today");
        EXPECT_EQ(page->lines()[1]->day_label().text(), u"Tomorrow");
    }
    DateTime::set_now_for_testing(date_at(2026, 12, 19, 0, 1));
    tick(2);
    for (WeatherView* page : pages) {
        SCOPED_TRACE(to_utf8(page->name_text().text()));
        ASSERT_GE(page->lines().size(), 3u);
        EXPECT_NE(page->lines()[0]->day_label().text(), u"Today");
        EXPECT_EQ(page->lines()[1]->day_label().text(), u"Today");
        EXPECT_EQ(page->lines()[2]->day_label().text(), u"Tomorrow");
    }
}

TEST_F(WeatherPageTest, ShowsTheCurrentConditionsAndFiveLinesOfAWeekLongForecast)
{
    write_cities({ city("Berlin, State of Berlin, Germany", "DE160081", 3, 26, 7) });
    start();
    FormMain& main = show_main();
    IconPageWidget& strip = main.pages();
    ASSERT_EQ(strip.page_count(), 2u); // Berlin and the promotion page
    WeatherView& page = strip.page(0);
    EXPECT_EQ(page.name_text().text(), u"Berlin");
    EXPECT_EQ(page.temperature_text().text(), u"+3\u00b0");
    EXPECT_EQ(page.picture_source(), page.find(u"image26"));
    EXPECT_TRUE(page.update_text().text().starts_with(u"Last update: ")) << to_utf8(page.update_text().text());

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
    int below = std::max({ page.name_text().position().y + page.name_text().size().height,
                    page.temperature_text().position().y + page.temperature_text().size().height,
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
    EXPECT_EQ(page.temperature_text().text(), u"--");
    EXPECT_EQ(page.update_text().text(), u"No update");
    EXPECT_EQ(page.picture_source(), page.find(u"imagebad"));
    EXPECT_TRUE(page.lines().empty());
}

TEST_F(WeatherPageTest, TheLastUpdateLineNamesTheDayAndTimeOrSaysNoUpdateAfterThreeYears)
{
    start();
    DateTime request = date_at(2026, 12, 18, 9, 5);
    DateTime two_years_on = date_at(2028, 12, 18, 9, 5);
    DateTime three_years_on = date_at(2029, 1, 18, 9, 5);
    EXPECT_EQ(WeatherView::last_update_text(*properties, request, two_years_on),
        u"Last update: " + request.format_day_month(true) + u", " + request.format_time(platform::TimeForm::HoursMinutes));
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
    EXPECT_EQ(page.name_text().text(), WeatherView::PROMOTION_TITLE);
    EXPECT_EQ(page.temperature_text().text(), WeatherView::PROMOTION_OFFER);
    EXPECT_EQ(page.update_text().text(), WeatherView::PROMOTION_NOTE);
    EXPECT_TRUE(page.lines().empty());
}

}

TEST_F(WeatherPageTest, TheLastUpdatePhrasesComeFromTheLanguageFileUnderKeysOfOneWord)
{
    start();
    DateTime request = date_at(2026, 12, 18, 9, 5);
    // A file cannot define "Last update: " itself: its key would end at the first space.
    std::string path = folders.app() + "/german.lng";
    {
        std::ofstream file(path, std::ios::binary);
        file << "LastUpdate=Letzte Aktualisierung: \r\nNoUpdate=Keine Aktualisierung\r\n";
    }
    Properties german;
    ASSERT_TRUE(load_language_file(german, from_utf8(path)));
    EXPECT_EQ(WeatherView::last_update_text(german, request, request),
        u"Letzte Aktualisierung: " + request.format_day_month(true) + u", " + request.format_time(platform::TimeForm::HoursMinutes));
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
    EXPECT_EQ(pages[1]->temperature_text().text(), u"+5\u00b0");
    EXPECT_EQ(main.root().idle_tick_period(), never);
}

TEST_F(WeatherPageTest, AFailedFetchEndsTheWaitAndTheLastUpdateLineSaysWhy)
{
    // Oslo has no forecast and is asked for at once; Berlin's forecast is two hours old.
    City oslo = city("Oslo, Norway", "NOXX0029", NO_TEMPERATURE, 48, 0);
    City berlin = city("Berlin, State of Berlin, Germany", "DE160081", 3, 26, 3, 120);
    write_cities({ oslo, berlin });
    std::filesystem::remove(to_utf8(expand_path(forecast_file_name(oslo.city_code))));
    // Berlin's file was written when its forecast was made.
    std::filesystem::path berlin_file = to_utf8(expand_path(forecast_file_name(berlin.city_code)));
    std::filesystem::last_write_time(berlin_file, std::filesystem::last_write_time(berlin_file) - std::chrono::hours(2));
    use_shipped_skin();
    use_shipped_language();
    for (Size size : { Size { 240, 320 }, Size { 480, 640 } }) {
        SCOPED_TRACE(size.width);
        std::filesystem::remove(to_utf8(expand_path(fetch_failure_file_name(oslo.city_code))));
        std::filesystem::remove(to_utf8(expand_path(fetch_failure_file_name(berlin.city_code))));
        start(size.width, size.height);
        FormMain& main = show_main();
        WeatherView* pages[2] {};
        for (size_t i = 0; i < main.pages().page_count(); ++i) {
            WeatherView& page = main.pages().page(i);
            if (!page.is_promotion())
                pages[settings->city(page.storage_index()).city_code == oslo.city_code ? 0 : 1] = &page;
        }
        ASSERT_TRUE(pages[0] && pages[1]);
        WeatherView& oslo_page = *pages[0];
        WeatherView& berlin_page = *pages[1];
        const City& berlin_city = settings->city(berlin_page.storage_index());
        ASSERT_TRUE(settings->city(oslo_page.storage_index()).need_reload);
        ASSERT_TRUE(berlin_city.need_reload);

        // The fetcher's tries fail; the next tick ends both waits.
        ASSERT_TRUE(save_fetch_failure(oslo.city_code, FetchFailure { FetchFailureReason::ServerError, 502 }));
        ASSERT_TRUE(save_fetch_failure(berlin.city_code, FetchFailure { FetchFailureReason::NoConnection, 0 }));
        tick();
        EXPECT_EQ(oslo_page.update_text().text(), u"Update failed: server error 502");
        EXPECT_EQ(oslo_page.idle_tick_period(), std::numeric_limits<double>::infinity()) << "it no longer looks for the file";
        // Berlin keeps its forecast, and its line keeps the time in front where it fits.
        EXPECT_EQ(berlin_page.temperature_text().text(), u"+3\u00b0");
        EXPECT_EQ(berlin_page.lines().size(), 3u);
        String usual = WeatherView::last_update_text(*properties, berlin_city.request_date, DateTime::now());
        String both = usual + u" \u00b7 Update failed: no connection";
        const String& shown = berlin_page.update_text().text();
        EXPECT_TRUE(shown == both || shown == u"Update failed: no connection") << to_utf8(shown);
        EXPECT_LE(berlin_page.update_text().horizontal_measure().preferred, berlin_page.size().width) << to_utf8(shown);
        check_golden("screens", "failed_fetch_" + std::to_string(size.width) + "x" + std::to_string(size.height), *render_frame());
        stop();
    }
}

namespace {

// The width of a text on one line in its font.
int text_width(TextWidget& text)
{
    return text.text_extent().width;
}

}

// The forecast lines of the shipped skin in narrow pages: each line shows its weekday and label
// whole, in one form for the whole page (the fullest that fits), with the pictures and
// temperatures in columns of one width from line to line.
TEST_F(WeatherPageTest, NarrowPagesShortenTheDayTheSameWayOnEveryLineAndKeepTheColumns)
{
    use_shipped_skin();
    City berlin = city("Berlin, Germany", "DE160081", 3, 26, 5);
    // Temperatures of one, two and three characters, as the columns must hold.
    const int highs[] = { 5, 10, 15, 20, -25 };
    // The lows are half the highs with the sign turned, and integer division cuts toward zero: 5,
    // 10, 15, 20, -25 give -2, -5, -7, -10, 12. Both columns thus mix signs and numbers of digits.
    for (size_t i = 0; i < berlin.days.size(); ++i) {
        berlin.days[i].high = highs[i];
        berlin.days[i].low = -highs[i] / 2;
    }
    write_cities({ berlin });
    struct Case {
        const char* locale;
        int width;
    } cases[] = {
        { "en_US", 240 }, { "en_US", 180 }, { "en_US", 150 }, { "fr_FR", 240 }, { "fr_FR", 180 }, { "pt_PT", 180 },
        { "pl_PL", 180 }, { "ru_RU", 180 }, { "de_DE", 180 }, { "pt_PT", 240 }, { "pt_PT", 165 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " at " + std::to_string(c.width));
        // The locale is set before start(), and every case runs an application of its own, so no
        // day name or layout made for the previous locale is carried over.
        platform::set_locale_for_testing(c.locale);
        start();
        FormMain& main = show_main();
        WeatherView& page = main.pages().page(0);
        ASSERT_EQ(page.lines().size(), 5u);
        set_x_width(page, 0, c.width);
        set_y_height(page, 0, 320);
        // The size set by hand is laid out in this call, so the lines must not be measured before
        // it.
        page.life_cycle(0);

        const WeatherLine& first = *page.lines()[0];
        for (const auto& line : page.lines()) {
            EXPECT_EQ(line->form(), first.form());
            EXPECT_EQ(line->size().width, c.width);
            EXPECT_EQ(line->picture().position().x, first.picture().position().x);
            EXPECT_EQ(line->high().position().x, first.high().position().x);
            EXPECT_EQ(line->high().size().width, first.high().size().width);
            EXPECT_EQ(line->low().position().x, first.low().position().x);
            // Together with the equal widths checked above, this means that the column is as wide
            // as the widest temperature of the five lines, not just of its own.
            EXPECT_GE(line->high().size().width, text_width(line->high()));
            EXPECT_GE(line->low().size().width, text_width(line->low()));
            // The day is shown whole where any form fits; only the last form may still be cut.
            if (line->form() != WeatherLine::Form::ShortestWeekday) {
                EXPECT_GE(line->day_label().size().width, text_width(line->day_label())) << to_utf8(line->day_label().text());
                if (line->weekday().visible()) {
                    EXPECT_GE(line->weekday().size().width, text_width(line->weekday())) << to_utf8(line->weekday().text());
                }
            }
            // The label follows the weekday, or starts the line where the weekday gave way.
            const TextWidget& start = line->weekday().visible() ? line->weekday() : line->day_label();
            EXPECT_EQ(start.position().x, line->position().x + line->find(u"row")->border_min().x);
        }
        WeatherLine::Form form = first.form();
        // Kept for the check after the page is widened, where the full name of the same day has to
        // return.
        int weekday = first.day().date.day_of_week();
        String weekday_text = first.weekday().text();
        switch (form) {
        case WeatherLine::Form::Full:
            EXPECT_EQ(weekday_text, day_name(weekday, true));
            EXPECT_EQ(page.lines()[2]->day_label().text(), page.lines()[2]->day().date.format_date(false));
            break;
        case WeatherLine::Form::ShortWeekday:
            EXPECT_EQ(weekday_text, day_name(weekday, false));
            break;
        case WeatherLine::Form::DayAndMonth:
        case WeatherLine::Form::WordAlone:
        case WeatherLine::Form::ShortestWeekday:
            // The third line is examined because its label is a date. The first line says Today
            // and would not show whether the date became numeric.
            EXPECT_EQ(page.lines()[2]->day_label().text(), page.lines()[2]->day().date.format_numeric_day_month());
            break;
        }
        // The comparison relies on the enumerators standing in order from the fullest form to the
        // tightest: from WordAlone on, the weekday gives way beside a word but stays beside a
        // date, which would not name the day by itself.
        if (form >= WeatherLine::Form::WordAlone) {
            EXPECT_FALSE(first.weekday().visible()) << "beside Today";
            EXPECT_TRUE(page.lines()[2]->weekday().visible()) << "beside a date";
        }
        // Portuguese is left out because its full names are not required to fit at 240 pixels; the
        // checks above still hold for whatever form it takes.
        if (c.width == 240 && std::string(c.locale) != "pt_PT") {
            EXPECT_EQ(form, WeatherLine::Form::Full);
        }
        if (c.width <= 180) {
            EXPECT_NE(form, WeatherLine::Form::Full);
        }

        // Wide again, the page goes back to the full names.
        set_x_width(page, 0, 480);
        page.life_cycle(0);
        const WeatherLine& wide = *page.lines()[0];
        EXPECT_EQ(wide.form(), WeatherLine::Form::Full);
        EXPECT_EQ(wide.weekday().text(), day_name(weekday, true));
        EXPECT_TRUE(wide.weekday().visible());
        stop();
    }
    platform::set_locale_for_testing("");
}

namespace {

// Every node's place and size under `node`, in tree order.
void collect_geometry(const Node& node, std::vector<std::pair<Point, Size>>& geometry)
{
    geometry.emplace_back(node.position(), node.size());
    // A text adds a second entry with its number of lines as the x of a point and an empty size.
    // The whole layout stays one vector that == can compare, and a text that wraps differently in
    // a box of the same size still shows up.
    if (auto* text = dynamic_cast<const TextWidget*>(&node))
        geometry.emplace_back(Point { static_cast<int>(const_cast<TextWidget*>(text)->lines().size()), 0 }, Size {});
    for (const Node* child : node.children())
        collect_geometry(*child, geometry);
}

std::vector<std::pair<Point, Size>> lines_geometry(const WeatherView& page)
{
    std::vector<std::pair<Point, Size>> geometry;
    collect_geometry(page, geometry);
    // The lines are walked on their own as well as the page. A line that both walks reach would
    // merely be entered twice, equally on both sides of a comparison.
    for (const auto& line : page.lines())
        collect_geometry(*line, geometry);
    return geometry;
}

}

// A page that changes size lays itself and its lines out exactly as a page laid out at that size
// afresh: every node in the same place at the same size, every text broken into as many lines.
TEST_F(WeatherPageTest, ResizedLinesComeOutAsLinesLaidOutAfresh)
{
    use_shipped_skin();
    write_cities({ city("Berlin, Germany", "DE160081", 3, 26, 5) });
    platform::set_locale_for_testing("de_DE");
    // Each call starts a new application and takes the page through the widths in turn, with a
    // layout after each one. Only the geometry after the last width is returned, copied out before
    // stop() ends the application.
    auto geometry_at = [this](const std::vector<int>& widths) {
        start();
        WeatherView& page = show_main().pages().page(0);
        for (int width : widths) {
            set_x_width(page, 0, width);
            // The height follows the width at 4 to 3, rounded down: 240 gives 320, 200 gives 266.
            set_y_height(page, 0, width * 4 / 3);
            page.life_cycle(0);
        }
        auto geometry = lines_geometry(page);
        stop();
        return geometry;
    };
    for (int width : { 120, 180, 200, 240, 320, 480, 640 }) {
        SCOPED_TRACE(width);
        auto fresh = geometry_at({ width });
        EXPECT_EQ(geometry_at({ 240, width }), fresh);
        // For 240 the page goes from 480 to 160 and back up to 240, so a short form or an extra
        // line break left over from the narrow step would differ from the fresh layout.
        EXPECT_EQ(geometry_at({ 480, 160, width }), fresh);
    }
    platform::set_locale_for_testing("");
}

// A page too short for five lines draws those that fit whole above the data credit, which keeps
// its height above the bottom bar at every shape; the 320 x 240 the skin is drawn for has all five.
TEST_F(WeatherPageTest, AShortPageDropsTheLinesThatDoNotFitWholeAndKeepsTheCredit)
{
    use_shipped_skin();
    write_cities({ city("Berlin, Germany", "DE160081", 3, 26, 7) });
    struct Case {
        int width;
        int height;
        size_t lines;
    };
    const Case cases[] = { { 240, 320, 5 }, { 320, 240, 5 }, { 500, 200, 4 }, { 600, 170, 3 }, { 180, 600, 5 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        start(c.width, c.height);
        WeatherView& page = show_main().pages().page(0);
        tick(3);
        ASSERT_EQ(page.lines().size(), 5u);
        ASSERT_EQ(page.size().height, c.height);
        const Node* credit = page.find(u"credit");
        ASSERT_TRUE(credit);
        const int credit_top = credit->position().y - page.position().y;
        EXPECT_GT(credit->size().height, 0) << "the credit shows";
        EXPECT_LE(credit_top + credit->size().height, c.height - 28) << "above the bottom bar";
        EXPECT_EQ(page.shown_line_count(), c.lines);
        const int line_height = page.lines().front()->size().height;
        for (size_t i = 0; i < page.shown_line_count(); ++i)
            EXPECT_LE(page.line_position(i).y + line_height, credit_top) << "line " << i;
        if (page.shown_line_count() < page.lines().size()) {
            EXPECT_GT(page.line_position(page.shown_line_count()).y + line_height, credit_top) << "the next does not fit";
        }
        stop();
    }
}
