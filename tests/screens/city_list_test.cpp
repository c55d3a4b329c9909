// The city list: its rows follow the storage rule with and without Tessaly, deleting takes two
// presses, dragging a row by its handle swaps it one row at a time (and the main screen's pages
// follow), and the fling is limited.

#include "tests/screens/ScreensFixture.h"

#include "runtime/Registry.h"
#include "screens/CityListElement.h"
#include "screens/FormMain.h"
#include "screens/IconPageWidget.h"
#include "screens/SVListWidget.h"
#include "screens/WeatherView.h"
#include "shell/GameBase.h"
#include "skin/ButtonWidget.h"
#include "skin/TextWidget.h"

namespace {

class CityListTest : public ScreensTest {
protected:
    // Cities named by one letter each, then the main screen with the city list opened on it.
    FormItems& open_list(const std::vector<const char*>& names, bool tessaly, int height = 320)
    {
        if (tessaly)
            reg_set_string(WeatherSettings::COMPANION_KEY, u"InstallDir", u"/opt/tessaly");
        std::vector<City> cities;
        const char* codes[] = { "AAAA0001", "AAAA0002", "AAAA0003", "AAAA0004", "AAAA0005", "AAAA0006",
            "AAAA0007", "AAAA0008", "AAAA0009", "AAAA0010" };
        for (size_t i = 0; i < names.size(); ++i)
            cities.push_back(city(names[i], codes[i], 5, 26, 0));
        write_cities(cities);
        start(240, height);
        show_main();
        EXPECT_EQ(settings->companion_installed(), tessaly);
        settings->notify(SettingsEvent::with(&SettingsEvent::show_city_list));
        tick(20);
        EXPECT_EQ(application->top_screen(), &items().root());
        return items();
    }
    FormItems& items() { return main_screen->city_list(); }
    SVListWidget& list() { return items().list(); }
    CityListElement& row(int index)
    {
        auto* element = dynamic_cast<CityListElement*>(list().element_of_item(index));
        EXPECT_TRUE(element) << "no row for " << index;
        return *element;
    }
    // The names the rows show, in list order.
    std::vector<String> row_names()
    {
        std::vector<String> names;
        for (int i = 0; i < list().item_count(); ++i)
            names.push_back(row(i).text().drawn() ? row(i).text().text() : u"(hidden)");
        return names;
    }
    // The cities in storage order, the promotion entry as "*".
    std::vector<String> storage()
    {
        std::vector<String> names;
        for (const City& c : settings->cities())
            names.push_back(WeatherSettings::is_promotion_entry(c) ? u"*" : c.city);
        return names;
    }
    std::vector<String> page_names()
    {
        std::vector<String> names;
        IconPageWidget& pages = main_screen->pages();
        for (size_t i = 0; i < pages.page_count(); ++i)
            names.push_back(pages.page(i).is_promotion() ? u"*" : pages.page(i).name_text().text());
        return names;
    }
    static void click(ButtonWidget& button)
    {
        ASSERT_TRUE(button.listener());
        button.listener()->clicked(button, Point {});
    }
    // The middle of a row's handle, in screen coordinates.
    Point handle_of(int index)
    {
        CityListElement& element = row(index);
        Node& handle = element.move_button();
        return Point { list().position().x + handle.position().x + handle.size().width / 2,
            list().element_top(element) + handle.position().y + handle.size().height / 2 };
    }
};

std::vector<String> names(std::initializer_list<const char16_t*> list)
{
    return std::vector<String>(list.begin(), list.end());
}

struct StorageCase {
    const char* name;
    bool tessaly;
    std::vector<const char*> cities;
    int deleted;
    std::vector<String> storage_before;
    std::vector<String> storage_after;
    std::vector<String> rows_after;
    // The case prints as its name, so test names stay the same from build to build.
    friend void PrintTo(const StorageCase& c, std::ostream* out) { *out << c.name; }
};

class CityListStorageTest : public CityListTest, public testing::WithParamInterface<StorageCase> { };

// The storage rule: list index i is storage index i + 1 past the first city without Tessaly
// (the promotion entry sits at 1), and i itself with it. The rows show the real cities only;
// the first press on a row's delete button deletes nothing, the confirmation deletes the city
// at the storage index of that list index, and the main screen's pages follow.
TEST_P(CityListStorageTest, RowsAndDeletionFollowTheStorageRule)
{
    const StorageCase& c = GetParam();
    open_list(c.cities, c.tessaly);
    EXPECT_EQ(storage(), c.storage_before);
    EXPECT_EQ(page_names(), c.storage_before);
    std::vector<String> rows;
    for (const char* name : c.cities)
        rows.push_back(from_utf8(name));
    EXPECT_EQ(row_names(), rows);

    click(row(c.deleted).delete_button());
    tick(10);
    EXPECT_EQ(storage(), c.storage_before) << "one press alone deletes nothing";
    EXPECT_TRUE(row(c.deleted).confirm_button().visible());
    click(row(c.deleted).confirm_button());
    tick(20);
    EXPECT_EQ(storage(), c.storage_after);
    EXPECT_EQ(page_names(), c.storage_after);
    EXPECT_EQ(row_names(), c.rows_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, CityListStorageTest,
    testing::Values(
        StorageCase { "WithoutTessalyFirst", false, { "A", "B", "C" }, 0, names({ u"A", u"*", u"B", u"C" }),
            names({ u"B", u"*", u"C" }), names({ u"B", u"C" }) },
        StorageCase { "WithoutTessalySecond", false, { "A", "B", "C" }, 1, names({ u"A", u"*", u"B", u"C" }),
            names({ u"A", u"*", u"C" }), names({ u"A", u"C" }) },
        StorageCase { "WithoutTessalyLast", false, { "A", "B", "C" }, 2, names({ u"A", u"*", u"B", u"C" }),
            names({ u"A", u"*", u"B" }), names({ u"A", u"B" }) },
        StorageCase { "WithoutTessalyOnly", false, { "A" }, 0, names({ u"A", u"*" }), names({ u"*" }), names({}) },
        StorageCase { "WithTessalyFirst", true, { "A", "B", "C" }, 0, names({ u"A", u"B", u"C" }),
            names({ u"B", u"C" }), names({ u"B", u"C" }) },
        StorageCase { "WithTessalySecond", true, { "A", "B", "C" }, 1, names({ u"A", u"B", u"C" }),
            names({ u"A", u"C" }), names({ u"A", u"C" }) },
        StorageCase { "WithTessalyLast", true, { "A", "B", "C" }, 2, names({ u"A", u"B", u"C" }),
            names({ u"A", u"B" }), names({ u"A", u"B" }) },
        StorageCase { "WithTessalyOnly", true, { "A" }, 0, names({ u"A" }), names({}), names({}) }),
    [](const testing::TestParamInfo<StorageCase>& info) { return std::string(info.param.name); });

TEST_F(CityListTest, ASecondDeletePressHidesTheConfirmationAndReopeningClearsIt)
{
    open_list({ "A", "B", "C" }, false);
    click(row(1).delete_button());
    tick(10);
    EXPECT_TRUE(row(1).confirm_button().visible());
    EXPECT_FALSE(row(0).confirm_button().visible());
    click(row(1).delete_button());
    tick(10);
    EXPECT_FALSE(row(1).confirm_button().visible());

    // A confirmation left showing is gone when the list opens again.
    click(row(2).delete_button());
    tick(10);
    items().close();
    tick(20);
    settings->notify(SettingsEvent::with(&SettingsEvent::show_city_list));
    tick(20);
    EXPECT_FALSE(row(2).confirm_button().visible());
    EXPECT_EQ(storage(), names({ u"A", u"*", u"B", u"C" }));
}

TEST_F(CityListTest, BackCancelsAShownConfirmationFirstAndThenLeaves)
{
    open_list({ "A", "B", "C" }, false);
    click(row(1).delete_button());
    tick(10);
    ASSERT_TRUE(row(1).confirm_button().visible());
    // The back key (the button's own key here) takes the confirmation away and stays.
    application->on_key(KeyEvent { KeySoftLeft, true, true });
    application->on_key(KeyEvent { KeySoftLeft, false, true });
    tick(20);
    EXPECT_EQ(application->top_screen(), &items().root());
    EXPECT_FALSE(items().confirmation_shown(1));
    EXPECT_FALSE(row(1).confirm_button().visible());
    EXPECT_EQ(storage(), names({ u"A", u"*", u"B", u"C" }));
    // Nothing left to cancel: the same key leaves the list.
    application->on_key(KeyEvent { KeySoftLeft, true, true });
    application->on_key(KeyEvent { KeySoftLeft, false, true });
    tick(20);
    EXPECT_EQ(application->top_screen(), &main_screen->root());
    EXPECT_EQ(storage(), names({ u"A", u"*", u"B", u"C" }));
}

// A row dragged past a row that asks to delete: the confirmation stays with its city wherever
// that city's row goes, and confirming it deletes that city, not the one now in its old place.
TEST_F(CityListTest, AConfirmationFollowsItsCityWhenADraggedRowPassesIt)
{
    struct Case {
        const char* name;
        int confirmed;
        int dragged_from;
        int dragged_to;
        int confirmation_after;
        std::vector<String> rows_after;
        std::vector<String> rows_after_delete;
    };
    const std::vector<Case> cases {
        { "down past it", 1, 0, 2, 0, names({ u"B", u"C", u"A", u"D" }), names({ u"C", u"A", u"D" }) },
        { "down onto it", 1, 0, 1, 0, names({ u"B", u"A", u"C", u"D" }), names({ u"A", u"C", u"D" }) },
        { "up past it", 2, 3, 0, 3, names({ u"D", u"A", u"B", u"C" }), names({ u"D", u"A", u"B" }) },
        { "elsewhere", 3, 0, 1, 3, names({ u"B", u"A", u"C", u"D" }), names({ u"B", u"A", u"C" }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_list({ "A", "B", "C", "D" }, true);
        click(row(c.confirmed).delete_button());
        tick(10);
        Point start = handle_of(c.dragged_from);
        Point end = handle_of(c.dragged_to);
        list().on_pointer_button(ButtonEvent { start.x, start.y, 0, true, false });
        ASSERT_TRUE(list().dragging());
        list().on_pointer_move(MoveEvent { end.x, end.y, 100 });
        list().on_pointer_button(ButtonEvent { end.x, end.y, 200, false, false });
        tick(20);
        EXPECT_EQ(row_names(), c.rows_after);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(items().confirmation_shown(i), i == c.confirmation_after) << "row " << i;
            EXPECT_EQ(row(i).confirm_button().visible(), i == c.confirmation_after) << "row " << i;
        }
        click(row(c.confirmation_after).confirm_button());
        tick(20);
        EXPECT_EQ(storage(), c.rows_after_delete);
        stop();
    }
}

TEST_F(CityListTest, DraggingTheFirstHandlePastTwoRowsSwapsTwiceAndThePagesFollow)
{
    open_list({ "A", "B", "C", "D" }, false);
    const int row_height = static_cast<int>(VListWidget::shown_height(row(0)));
    ASSERT_GT(row_height, 0);
    Point start = handle_of(0);
    Point end = handle_of(2);
    list().on_pointer_button(ButtonEvent { start.x, start.y, 0, true, false });
    EXPECT_TRUE(list().dragging());
    // Past two rows in one move: list indices 0<->1, then 1<->2.
    list().on_pointer_move(MoveEvent { end.x, end.y, 100 });
    EXPECT_EQ(list().dragged_row(), 2);
    EXPECT_EQ(storage(), names({ u"B", u"*", u"C", u"A", u"D" }));
    EXPECT_EQ(page_names(), storage());
    EXPECT_EQ(row_names(), names({ u"B", u"C", u"A", u"D" }));
    // The passed rows start where they stood and slide up into their new places at 200 px/s;
    // the dragged row is under the pen.
    EXPECT_DOUBLE_EQ(list().offset_of(0), row_height);
    EXPECT_DOUBLE_EQ(list().offset_of(1), row_height);
    EXPECT_DOUBLE_EQ(list().offset_of(2), 0.0);
    const double scroll = list().scroll();
    tick(1);
    EXPECT_NEAR(list().offset_of(0), row_height - 8.0, 1e-9);
    EXPECT_EQ(list().scroll(), scroll) << "dragging does not scroll the list";
    tick(10);
    EXPECT_EQ(list().offset_of(0), 0.0);

    list().on_pointer_button(ButtonEvent { end.x, end.y, 200, false, false });
    EXPECT_FALSE(list().dragging());
    EXPECT_EQ(list().velocity(), 0.0);
    // Back up by one row: one swap the other way.
    Point again = handle_of(2);
    Point up = handle_of(1);
    list().on_pointer_button(ButtonEvent { again.x, again.y, 300, true, false });
    list().on_pointer_move(MoveEvent { up.x, up.y, 400 });
    list().on_pointer_button(ButtonEvent { up.x, up.y, 500, false, false });
    EXPECT_EQ(storage(), names({ u"B", u"*", u"A", u"C", u"D" }));
    EXPECT_EQ(page_names(), storage());
}

// Ten cities do not fit (rows of 30 pixels in a list 128 pixels high): a row dragged to the list's bottom edge (or past its top)
// scrolls the list that way at a steady speed, and changes places with each row that comes
// under the pen, one at a time, until it is the last (or first) city.
TEST_F(CityListTest, DraggingARowToAnEdgeScrollsTheListAndTheCityMovesOnPastTheRows)
{
    open_list({ "A", "B", "C", "D", "E", "F", "G", "H", "I", "J" }, false, 160);
    ASSERT_EQ(list().item_count(), 10);
    ASSERT_EQ(list().element_of_item(9), nullptr) << "the last city is out of view";
    const double row_height = VListWidget::shown_height(row(0));
    const int top = list().position().y;
    const int bottom = top + list().size().height;

    // Holding the handle of the lowest row in view, without moving, neither scrolls nor swaps.
    const int lowest = list().elements().back()->item_index();
    Point held = handle_of(lowest - 1);
    ASSERT_GE(held.y, bottom - row_height) << "the handle is near the bottom edge";
    list().on_pointer_button(ButtonEvent { held.x, held.y, 0, true, false });
    ASSERT_TRUE(list().dragging());
    const double rest = list().scroll();
    tick(10);
    EXPECT_EQ(list().scroll(), rest);
    EXPECT_EQ(list().dragged_row(), lowest - 1);
    list().on_pointer_button(ButtonEvent { held.x, held.y, 500, false, false });
    tick(10);

    Point start = handle_of(1);
    list().on_pointer_button(ButtonEvent { start.x, start.y, 1000, true, false });
    ASSERT_TRUE(list().dragging());
    list().on_pointer_move(MoveEvent { start.x, bottom - 3, 1100 });
    int row = list().dragged_row();
    double scroll = list().scroll();
    tick(1);
    EXPECT_DOUBLE_EQ(list().scroll(), scroll - SVListWidget::edge_scroll_speed * 0.04) << "steady, by the time step";
    for (int i = 0; i < 200 && list().dragged_row() < 9; ++i) {
        EXPECT_LE(list().dragged_row() - row, 1) << "one row passed at a time";
        row = list().dragged_row();
        tick(1);
    }
    EXPECT_EQ(list().dragged_row(), 9);
    EXPECT_EQ(storage(), names({ u"A", u"*", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J", u"B" }));
    EXPECT_EQ(page_names(), storage());
    tick(20);
    scroll = list().scroll();
    const int first = list().first_index();
    tick(5);
    EXPECT_EQ(list().scroll(), scroll) << "the list stops at its end";
    EXPECT_EQ(list().first_index(), first);

    // Up to the top row in view (the pen's own move passes the rows between at once), then
    // past the top edge, back to the start.
    list().on_pointer_move(MoveEvent { start.x, top + 2, 1500 });
    EXPECT_EQ(list().dragged_row(), list().first_index() + 1);
    list().on_pointer_move(MoveEvent { start.x, top - 20, 1600 });
    for (int i = 0; i < 200 && list().dragged_row() > 0; ++i) {
        row = list().dragged_row();
        tick(1);
        EXPECT_LE(row - list().dragged_row(), 1) << "one row passed at a time";
    }
    EXPECT_EQ(list().dragged_row(), 0);
    EXPECT_EQ(storage(), names({ u"B", u"*", u"A", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J" }));
    EXPECT_EQ(page_names(), storage());
    list().on_pointer_button(ButtonEvent { start.x, top - 20, 3000, false, false });
    EXPECT_FALSE(list().dragging());
}

TEST_F(CityListTest, APressOnTheHandleOfARowAskingToDeleteDoesNotDrag)
{
    open_list({ "A", "B", "C" }, true);
    click(row(0).delete_button());
    tick(10);
    Point handle = handle_of(0);
    Point below = handle_of(2);
    list().on_pointer_button(ButtonEvent { handle.x, handle.y, 0, true, false });
    EXPECT_FALSE(list().dragging());
    list().on_pointer_move(MoveEvent { below.x, below.y, 100 });
    list().on_pointer_button(ButtonEvent { below.x, below.y, 200, false, false });
    EXPECT_EQ(storage(), names({ u"A", u"B", u"C" }));

    // Beside the handle (on the name) the pen scrolls, it does not drag.
    Point name { list().position().x + list().size().width / 2, handle.y };
    list().on_pointer_button(ButtonEvent { name.x, name.y, 300, true, false });
    EXPECT_FALSE(list().dragging());
    list().on_pointer_button(ButtonEvent { name.x, name.y, 350, false, false });
}

TEST_F(CityListTest, AFlingIsLimitedTo2000PixelsPerSecond)
{
    // Ten rows of 30 pixels in a list 128 pixels high.
    open_list({ "A", "B", "C", "D", "E", "F", "G", "H", "I", "J" }, true, 160);
    ASSERT_EQ(list().item_count(), 10);
    int x = list().position().x + list().size().width / 2;
    int y = list().position().y + list().size().height - 5;
    // Upward at 3000 px/s, starting on the names (not the handles).
    list().on_pointer_button(ButtonEvent { x, y, 0, true, false });
    list().on_pointer_move(MoveEvent { x, y - 12, 4 });
    list().on_pointer_move(MoveEvent { x, y - 50, 20 });
    list().on_pointer_move(MoveEvent { x, y - 162, 54 });
    list().on_pointer_button(ButtonEvent { x, y - 162, 54, false, false });
    EXPECT_DOUBLE_EQ(list().velocity(), -SVListWidget::max_drag_fling_speed);
}

TEST_F(CityListTest, WithTessalyDeletingEveryCityAndGoingBackEndsTheProgram)
{
    open_list({ "A" }, true);
    click(row(0).delete_button());
    click(row(0).confirm_button());
    tick(20);
    EXPECT_TRUE(settings->empty());
    click(*dynamic_cast<ButtonWidget*>(items().root().find(u"btnBack")));
    EXPECT_EQ(application->window().run(), 0);
}

TEST_F(CityListTest, BackPublishesTheNewFirstCity)
{
    open_list({ "A", "B" }, false);
    settings->swap_cities(0, 1);
    click(*dynamic_cast<ButtonWidget*>(items().root().find(u"btnBack")));
    String top;
    ASSERT_TRUE(reg_get_string(u"HKEY_CURRENT_USER\\Software\\ORLEK\\Weather", u"Top", top));
    EXPECT_EQ(top, u"AAAA0002");
    tick(20);
    EXPECT_EQ(application->top_screen(), &main_screen->root());
}

TEST_F(CityListTest, MenuPublishesTheNewFirstCity)
{
    std::vector<City> cities { city("A", "AAAA0001", 5, 26, 1), city("B", "AAAA0002", -3, 11, 1) };
    write_cities(cities);
    start();
    show_main();
    settings->notify(SettingsEvent::with(&SettingsEvent::show_city_list));
    tick(20);
    settings->swap_cities(0, 1);
    click(*dynamic_cast<ButtonWidget*>(items().root().find(u"btnMenu")));
    String top;
    String temp;
    uint32_t code = 0;
    ASSERT_TRUE(reg_get_string(u"HKEY_CURRENT_USER\\Software\\ORLEK\\Weather", u"Top", top));
    ASSERT_TRUE(reg_get_string(u"HKEY_CURRENT_USER\\Software\\ORLEK\\Weather", u"TopTemp", temp));
    ASSERT_TRUE(reg_get_dword(u"HKEY_CURRENT_USER\\Software\\ORLEK\\Weather", u"TopCode", code));
    EXPECT_EQ(top, u"AAAA0002");
    EXPECT_EQ(temp, u"-3\u00B0");
    EXPECT_EQ(code, 11u);
    tick(20);
    EXPECT_EQ(application->top_screen(), &main_screen->menu().root());
}

TEST_F(CityListTest, ThreeCitiesWithAConfirmationLookTheSameEveryRun)
{
    open_list({ "Berlin", "Paris", "Rome" }, false);
    click(row(1).delete_button());
    tick(20);
    check_golden("screens", "city_list_confirmation_240x320", *render_frame());
}

}
