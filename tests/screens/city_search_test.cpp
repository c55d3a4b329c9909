// The city search: the first search half a second after start-up, the typing delay, choosing a
// result, the ways back, the alphabet ruler, a removed city found again, and input that must
// neither crash nor stall it.

#include "tests/screens/ScreensFixture.h"

#include "platform/MessageLoop.h"
#include "runtime/LanguageTable.h"
#include "runtime/Registry.h"
#include "screens/FormMain.h"
#include "screens/SimpleElement.h"
#include "shell/EditBox.h"
#include "shell/GameBase.h"
#include "skin/ButtonWidget.h"
#include "skin/TextWidget.h"
#include "skin/VListWidget.h"
#include "tests/support/MessagePump.h"
#include "tests/weather/CodesWriter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::vector<String> database_names { u"Aachen, Germany", u"Berlin, Germany", u"Bern, Switzerland",
    u"Cairo, Egypt", u"Dublin, Ireland", u"Zürich, Switzerland" };

class CitySearchTest : public ScreensTest {
protected:
    void write_database() { write_database(database_names); }
    void write_database(const std::vector<String>& names)
    {
        TestFolders::write_file(folders.app() + "/codes.dat", codes_writer::file(codes_writer::named(names)));
    }
    // The main screen with the search opened on it, after the first search has run.
    FormTotal& open_search(int width = 240, int height = 320)
    {
        start(width, height);
        show_main();
        EXPECT_TRUE(wait_for_filter());
        settings->notify(SettingsEvent::with(&SettingsEvent::show_search));
        tick(20);
        EXPECT_EQ(application->top_screen(), &search().root());
        return search();
    }
    FormTotal& search() { return main_screen->search(); }
    VListWidget& results() { return search().results(); }
    // Until the typing delay has run out and the search ran.
    bool wait_for_filter()
    {
        bool ran = dispatch_messages_until([&] { return !search().filter_pending(); }, 3000ms);
        tick();
        return ran;
    }
    static void dispatch_for(std::chrono::milliseconds span)
    {
        dispatch_messages_until([] { return false; }, span);
    }
    // The names of the results, in list order.
    std::vector<String> result_names() const
    {
        std::vector<String> names;
        const CityDatabase& database = main_screen->search().database();
        for (uint32_t i = 0; i < database.matches().size(); ++i)
            names.emplace_back(database.match(i).second);
        return names;
    }
    std::vector<String> real_cities() const
    {
        std::vector<String> names;
        for (const City& c : settings->cities()) {
            if (!WeatherSettings::is_promotion_entry(c))
                names.push_back(c.city);
        }
        return names;
    }
    // Whether the program was told to end: the quit waits in the thread's queue.
    static bool quit_asked()
    {
        platform::Message message;
        for (int i = 0; i < 1000 && platform::peek_message(message); ++i) {
            if (message.number == platform::WM_QUIT)
                return true;
        }
        return false;
    }
    void click_back()
    {
        auto* back = dynamic_cast<ButtonWidget*>(search().root().find(u"btnBack"));
        ASSERT_TRUE(back);
        back->listener()->clicked(*back, Point {});
    }
};

TEST_F(CitySearchTest, TheFirstSearchRunsHalfASecondAfterStartUpOrWhenTheSearchFirstOpens)
{
    // Opened before the typing delay ran out (as at start-up with an empty list): the first
    // search reads the database half a second after start-up.
    write_database();
    start();
    auto started = Clock::now();
    show_main();
    settings->notify(SettingsEvent::with(&SettingsEvent::show_search));
    tick(20);
    EXPECT_TRUE(search().filter_pending());
    EXPECT_TRUE(search().database().entries().empty());
    ASSERT_TRUE(wait_for_filter());
    EXPECT_GE(Clock::now() - started, 450ms);
    EXPECT_EQ(result_names(), database_names);
    EXPECT_EQ(search().ruler().letters(), (std::vector<String> { u"A", u"B", u"C", u"D", u"Z" }));
}

TEST_F(CitySearchTest, AFirstSearchNobodySawWaitsForTheOpeningAndIsThereAsTheSearchAppears)
{
    write_database();
    write_cities({ city("Cairo, Egypt", "T0000004", 25, 32, 5), city("Dublin, Ireland", "T0000005", 8, 26, 5) });
    start();
    show_main();
    ASSERT_TRUE(wait_for_filter());
    EXPECT_TRUE(search().database().entries().empty()) << "the records are not read for a closed search";
    // A city taken off the list runs the typing delay again; still nobody looks.
    settings->remove_city(0);
    ASSERT_TRUE(wait_for_filter());
    EXPECT_TRUE(search().database().entries().empty());

    settings->notify(SettingsEvent::with(&SettingsEvent::show_search));
    // Every record at once but the city still listed (Dublin), as every search lists them;
    // Cairo, taken off the list, is back.
    const std::vector<String> unlisted { u"Aachen, Germany", u"Berlin, Germany", u"Bern, Switzerland", u"Cairo, Egypt",
        u"Z\u00fcrich, Switzerland" };
    EXPECT_EQ(result_names(), unlisted);
    EXPECT_EQ(results().item_count(), static_cast<int>(unlisted.size()));
    EXPECT_EQ(search().ruler().letters(), (std::vector<String> { u"A", u"B", u"C", u"Z" }));
    EXPECT_FALSE(search().filter_pending());
}

TEST_F(CitySearchTest, TypingThreeLettersQuicklySearchesOnceHalfASecondAfterTheThird)
{
    write_database();
    open_search();
    search().edit().set_text(u"b");
    dispatch_for(100ms);
    search().edit().set_text(u"be");
    dispatch_for(100ms);
    search().edit().set_text(u"ber");
    auto third = Clock::now();
    dispatch_for(300ms);
    EXPECT_TRUE(search().filter_pending());
    EXPECT_EQ(result_names(), database_names) << "no search before typing paused";
    ASSERT_TRUE(wait_for_filter());
    EXPECT_GE(Clock::now() - third, 450ms);
    EXPECT_EQ(result_names(), (std::vector<String> { u"Berlin, Germany", u"Bern, Switzerland" }));
    EXPECT_EQ(results().item_count(), 2);
}

TEST_F(CitySearchTest, ChoosingAResultAddsTheCityTakesItsRowAwayAndOpensTheCityList)
{
    write_database();
    open_search();
    search().edit().set_text(u"ber");
    ASSERT_TRUE(wait_for_filter());
    // Tapped as a user taps: press and release on the row.
    VListElement* row = results().element_of_item(1);
    ASSERT_TRUE(row);
    EXPECT_EQ(dynamic_cast<SimpleElement&>(*row).text().text(), u"Bern, Switzerland");
    Point at { results().position().x + 20, results().element_top(*row) + 5 };
    application->on_pointer_button(ButtonEvent { at.x, at.y, 0, true, false });
    application->on_pointer_button(ButtonEvent { at.x, at.y, 80, false, false });
    tick(20);
    EXPECT_EQ(real_cities(), (std::vector<String> { u"Bern, Switzerland" }));
    EXPECT_EQ(settings->city(0).city_code.text(), u"T0000003");
    EXPECT_EQ(result_names(), (std::vector<String> { u"Berlin, Germany" }));
    EXPECT_EQ(results().item_count(), 1);
    EXPECT_FALSE(search().shown());
    EXPECT_EQ(application->top_screen(), &main_screen->city_list().root());

    // A position outside the results is ignored.
    search().choose(5);
    search().choose(-1);
    EXPECT_EQ(real_cities().size(), 1u);
}

TEST_F(CitySearchTest, UpDownAndEnterChooseAResult)
{
    write_database();
    open_search();
    // Down and Enter, with nothing highlighted, choose the first result shown.
    ASSERT_GE(result_names().size(), 2u);
    const String first = result_names()[0];
    results().on_key(KeyEvent { KeyDown, true, true });
    results().on_key(KeyEvent { KeyDown, false, true });
    tick(25);
    EXPECT_EQ(results().highlight(), 0.0);
    results().on_key(KeyEvent { KeyEnter, true, true });
    EXPECT_EQ(real_cities(), (std::vector<String> { first }));
}

// Back ends the program when no entry is left (Tessaly installed, no city), shows the main
// screen when only the promotion page is left, and the city list otherwise.
TEST_F(CitySearchTest, BackWithTessalyAndNoCityEndsTheProgram)
{
    reg_set_string(WeatherSettings::COMPANION_KEY, u"InstallDir", u"/opt/tessaly");
    write_database();
    open_search();
    ASSERT_TRUE(settings->empty());
    click_back();
    EXPECT_EQ(application->window().run(), 0);
}

TEST_F(CitySearchTest, BackWithoutCitiesShowsThePromotionPageAndWithCitiesTheCityList)
{
    write_database();
    open_search();
    click_back();
    tick(20);
    EXPECT_EQ(application->top_screen(), &main_screen->root());
    EXPECT_FALSE(quit_asked()) << "without Tessaly the promotion page stays, and so does the program";

    ASSERT_TRUE(settings->add_city(u"DE160081", u"Berlin, Germany"));
    tick(20);
    main_screen->city_list().close();
    tick(20);
    settings->notify(SettingsEvent::with(&SettingsEvent::show_search));
    tick(20);
    click_back();
    tick(20);
    EXPECT_EQ(application->top_screen(), &main_screen->city_list().root());
}

TEST_F(CitySearchTest, TheRulerShowsTheLetterAndScrollsToItsFirstResult)
{
    // Enough names that the list must scroll to reach the last letters.
    std::vector<String> names;
    for (char16_t letter = u'A'; letter <= u'H'; ++letter) {
        for (int i = 0; i < 5; ++i)
            names.push_back(String(1, letter) + u"city " + String(1, static_cast<char16_t>(u'a' + i)));
    }
    write_database(names);
    open_search();
    ASSERT_EQ(search().ruler().letters().size(), 8u);
    Node* table = search().ruler().table();
    ASSERT_TRUE(table);
    // The middle of the band of letter 6 ("G") on the ruler.
    int y = table->position().y + (6 * table->size().height) / 8 + table->size().height / 16;
    int x = table->position().x + table->size().width / 2;
    application->on_pointer_button(ButtonEvent { x, y, 0, true, false });
    tick();
    auto* label = dynamic_cast<TextWidget*>(search().root().find(u"#text"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), u"G");
    // "G" is near the end of the results: its first row is shown whole, with the rest of the
    // results below it.
    VListElement* first_g = results().element_of_item(30);
    ASSERT_TRUE(first_g);
    EXPECT_GE(results().element_top(*first_g), results().position().y);
    EXPECT_LE(results().element_top(*first_g) + first_g->size().height,
        results().position().y + results().size().height);
    // Sliding up to letter 1 ("B") follows.
    int y_b = table->position().y + table->size().height / 8 + table->size().height / 16;
    application->on_pointer_move(MoveEvent { x, y_b, 50 });
    tick();
    EXPECT_EQ(label->text(), u"B");
    // The big letter shows only while the pen is on the ruler; the list stays at the jump.
    application->on_pointer_button(ButtonEvent { x, y_b, 100, false, false });
    tick();
    EXPECT_EQ(label->text(), u"");
    EXPECT_EQ(results().elements().front()->item_index(), 5);
    application->on_pointer_button(ButtonEvent { x, y, 200, true, false });
    tick();
    EXPECT_EQ(label->text(), u"G");
    search().edit().set_text(u"c");
    tick();
    EXPECT_EQ(label->text(), u"") << "typing takes the big letter away";
    application->on_pointer_button(ButtonEvent { x, y, 300, false, false });
    // The back button's label, which has the same id, keeps its word.
    auto* back = dynamic_cast<ButtonWidget*>(search().root().find(u"btnBack"));
    ASSERT_TRUE(back);
    auto* back_label = dynamic_cast<TextWidget*>(back->find(u"#text"));
    ASSERT_TRUE(back_label);
    EXPECT_EQ(back_label->text(), u"Back");
}

TEST_F(CitySearchTest, ARemovedCityIsFoundAgain)
{
    write_database();
    write_cities({ city("Berlin, Germany", "T0000002", 5, 26, 0) });
    open_search();
    search().edit().set_text(u"ber");
    ASSERT_TRUE(wait_for_filter());
    // Later searches leave out the cities already in the list.
    EXPECT_EQ(result_names(), (std::vector<String> { u"Bern, Switzerland" }));
    settings->remove_city(0);
    EXPECT_TRUE(search().filter_pending());
    ASSERT_TRUE(wait_for_filter());
    EXPECT_EQ(result_names(), (std::vector<String> { u"Berlin, Germany", u"Bern, Switzerland" }));
}

TEST_F(CitySearchTest, WithoutADatabaseOneRowSaysSoAndBackStillWorks)
{
    open_search();
    EXPECT_TRUE(search().database().entries().empty());
    search().edit().set_text(u"b");
    ASSERT_TRUE(wait_for_filter());
    EXPECT_TRUE(search().shows_damaged_database());
    // The row says it alone: no "nothing matches" line beside it.
    EXPECT_FALSE(search().notice().visible()) << to_utf8(search().notice().text());
    ASSERT_EQ(results().item_count(), 1);
    tick();
    VListElement* row = results().element_of_item(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(dynamic_cast<SimpleElement&>(*row).text().text(), translate(*properties, FormTotal::DAMAGED_DATABASE_KEY));
    // The row is no city: choosing it adds nothing.
    search().choose(0);
    EXPECT_EQ(settings->real_city_count(), 0u);
    tick(5);
    EXPECT_TRUE(search().ruler().letters().empty());
    click_back();
    tick(20);
    EXPECT_EQ(application->top_screen(), &main_screen->root());
}

TEST_F(CitySearchTest, ADamagedDatabaseKeepsWhatCameBeforeTheDamage)
{
    // A record count far beyond the records, and the last name cut short.
    std::string bytes = codes_writer::file(codes_writer::named({ u"Aachen, Germany", u"Berlin, Germany" }));
    bytes.resize(bytes.size() - 3);
    bytes[0] = '\x7f';
    TestFolders::write_file(folders.app() + "/codes.dat", bytes);
    open_search();
    EXPECT_EQ(result_names(), (std::vector<String> { u"Aachen, Germany" }));
}

TEST_F(CitySearchTest, AnyTextFiltersWithoutTrouble)
{
    write_database();
    open_search();
    const std::vector<String> texts {
        String(u"\x01\x02\t\r\n\x7f"),
        String(10000, u'b'),
        u"\u05EA\u05DC \u05D0\u05D1\u05D9\u05D1", // right-to-left text
        u"\u202Eber",
        String(1, u'\xD800'), // a lone surrogate
        String(u"b\0r", 3),
    };
    for (const String& text : texts) {
        search().edit().set_text(text);
        search().run_filter();
        tick();
        EXPECT_EQ(results().item_count(), 0) << to_utf8(text.substr(0, 20));
        (void)render_frame();
    }
    search().edit().set_text(u"zu");
    search().run_filter();
    EXPECT_EQ(result_names(), (std::vector<String> { u"Zürich, Switzerland" }));
}

TEST_F(CitySearchTest, ReopeningKeepsTheTextTheRowsAndTheScrollPositionWithTheTextSelected)
{
    std::vector<String> names;
    for (int i = 0; i < 40; ++i)
        names.push_back(u"Bcity " + String(1, static_cast<char16_t>(u'A' + i / 26)) + String(1, static_cast<char16_t>(u'a' + i % 26)));
    write_database(names);
    open_search();
    search().edit().set_text(u"bcity");
    ASSERT_TRUE(wait_for_filter());
    tick(2);
    ASSERT_TRUE(search().on_wheel(6));
    tick(30);
    // Where the list stands: its first row and that row's offset.
    const int first = results().first_index();
    const double scroll = results().scroll();
    ASSERT_GE(first, 5) << "the wheel scrolled the results";
    click_back();
    tick(20);
    ASSERT_FALSE(search().shown());

    settings->notify(SettingsEvent::with(&SettingsEvent::show_search));
    tick(20);
    EXPECT_EQ(search().edit().text(), u"bcity");
    EXPECT_EQ(results().item_count(), 40);
    EXPECT_EQ(results().first_index(), first) << "the list stands where the user left it";
    EXPECT_EQ(results().scroll(), scroll);
    EditBox* box = application->window().edit_box();
    ASSERT_TRUE(box) << "the keyboard types into the search";
    EXPECT_EQ(box->selection_start(), 0);
    EXPECT_EQ(box->caret(), 5) << "the whole text is selected";
}

TEST_F(CitySearchTest, AnEmptyResultSaysThatNothingMatches)
{
    write_database();
    open_search();
    EXPECT_FALSE(search().notice().visible());
    for (const char16_t* text : { u"Моск", u"berx" }) {
        search().edit().set_text(text);
        ASSERT_TRUE(wait_for_filter());
        EXPECT_EQ(results().item_count(), 0);
        EXPECT_TRUE(search().notice().drawn()) << to_utf8(text);
        EXPECT_EQ(search().notice().text(), u"Nothing matches");
    }
    search().edit().set_text(u"ber");
    ASSERT_TRUE(wait_for_filter());
    EXPECT_FALSE(search().notice().visible()) << "results again: the line goes";
}

// A code already in the list (the database names one city twice, or the list was edited by
// hand) or one that cannot name a file: the search stays open and says why, nothing is added.
TEST_F(CitySearchTest, ACityThatCannotBeAddedKeepsTheSearchOpenAndSaysWhy)
{
    using codes_writer::Record;
    TestFolders::write_file(folders.app() + "/codes.dat",
        codes_writer::file({ Record { u"CH000001", u"Bern, Switzerland" }, Record { u"CH000001", u"Berne, Suisse" },
            Record { u"bad/code", u"Bernhard" } }));
    write_cities({ city("Bern, Switzerland", "CH000001", 5, 26, 0) });
    open_search();
    ASSERT_EQ(result_names(), (std::vector<String> { u"Berne, Suisse", u"Bernhard" }))
        << "the listed name is left out from the first search on";
    struct Case {
        const char16_t* name;
        const char16_t* said;
    };
    for (const Case& c : { Case { u"Berne, Suisse", u"This city is already in your list" },
             Case { u"Bernhard", u"This city cannot be added" } }) {
        const std::vector<String> shown = result_names();
        const int position = static_cast<int>(std::find(shown.begin(), shown.end(), String(c.name)) - shown.begin());
        search().choose(position);
        tick(20);
        EXPECT_EQ(application->top_screen(), &search().root()) << to_utf8(c.name);
        EXPECT_TRUE(search().notice().drawn());
        EXPECT_EQ(search().notice().text(), c.said);
        EXPECT_EQ(real_cities(), (std::vector<String> { u"Bern, Switzerland" }));
        EXPECT_EQ(result_names(), shown) << "the row stays";
    }
}

TEST_F(CitySearchTest, ResultsAndRulerLookTheSameEveryRun)
{
    write_database();
    open_search();
    search().edit().set_text(u"b");
    ASSERT_TRUE(wait_for_filter());
    search().edit().set_text(u"");
    ASSERT_TRUE(wait_for_filter());
    tick(10);
    check_golden("screens", "city_search_240x320", *render_frame());
}

}

namespace {

// The damaged-database row as a user sees it in the shipped skin.
TEST_F(CitySearchTest, TheDamagedDatabaseRowIsLegible)
{
    use_shipped_skin();
    fs::copy_file(std::string(WEATHER_APP_DIR) + "/english.lng", folders.app() + "/english.lng",
        fs::copy_options::overwrite_existing);
    TestFolders::write_file(folders.app() + "/codes.dat", std::string("\x05\x00\x00\x00\x08", 5));
    open_search(240, 320);
    ASSERT_TRUE(search().shows_damaged_database());
    tick(30);
    check_golden("screens", "search_damaged_database_240x320", *render_frame());
}

}
