// The mouse wheel over every screen that scrolls: it goes from the application to the screen on
// top, which scrolls its own strip or list, and no screen beneath moves with it.

#include "tests/screens/ScreensFixture.h"

#include "screens/FormItems.h"
#include "screens/FormMain.h"
#include "screens/FormTotal.h"
#include "screens/IconPageWidget.h"
#include "screens/SVListWidget.h"
#include "skin/EditWidget.h"
#include "skin/VListWidget.h"
#include "tests/support/MessagePump.h"
#include "tests/weather/CodesWriter.h"

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

class WheelTest;

struct WheelCase {
    const char* name;
    // Opens the screen with more than it shows at once.
    std::function<void(WheelTest&)> open;
    // How far the screen has scrolled: its first row in view, or the page the strip goes to.
    std::function<int(WheelTest&)> position;
    friend void PrintTo(const WheelCase& c, std::ostream* out) { *out << c.name; }
};

class WheelTest : public ScreensTest, public testing::WithParamInterface<WheelCase> {
public:
    using ScreensTest::tick;
    // Nine cities and the promotion page on a short screen: ten pages, and ten rows in the city
    // list, of which only some are in view.
    void start_with_nine_cities()
    {
        std::vector<City> cities;
        const char* codes[] = { "AAAA0001", "AAAA0002", "AAAA0003", "AAAA0004", "AAAA0005", "AAAA0006",
            "AAAA0007", "AAAA0008", "AAAA0009" };
        const char* names[] = { "A", "B", "C", "D", "E", "F", "G", "H", "I" };
        for (int i = 0; i < 9; ++i)
            cities.push_back(city(names[i], codes[i], 5, 26, 0));
        write_cities(cities);
        std::vector<String> database;
        for (int i = 0; i < 40; ++i)
            database.push_back(u"Bcity " + String(1, static_cast<char16_t>(u'A' + i / 26)) + String(1, static_cast<char16_t>(u'a' + i % 26)));
        TestFolders::write_file(folders.app() + "/codes.dat", codes_writer::file(codes_writer::named(database)));
        start(240, 160);
        show_main();
        tick(20);
    }
    void open_screen(bool SettingsEvent::*flag, Node& root)
    {
        settings->notify(SettingsEvent::with(flag));
        tick(20);
        ASSERT_EQ(application->top_screen(), &root);
    }
    IconPageWidget& pages() { return main_screen->pages(); }
    FormItems& city_list() { return main_screen->city_list(); }
    FormTotal& search() { return main_screen->search(); }
    // The first item that has a row in view.
    static int first_row_in_view(const VListWidget& list)
    {
        for (int i = 0; i < list.item_count(); ++i) {
            if (list.element_of_item(i))
                return i;
        }
        return -1;
    }
};

const WheelCase wheel_cases[] = {
    { "PageStrip", [](WheelTest&) {}, [](WheelTest& t) { return t.pages().target(); } },
    { "CityList",
        [](WheelTest& t) { t.open_screen(&SettingsEvent::show_city_list, t.city_list().root()); },
        [](WheelTest& t) { return WheelTest::first_row_in_view(t.city_list().list()); } },
    { "SearchResults",
        [](WheelTest& t) {
            t.open_screen(&SettingsEvent::show_search, t.search().root());
            t.search().edit().set_text(u"bcity");
            t.search().run_filter();
            t.tick(2);
            ASSERT_EQ(t.search().results().item_count(), 40);
        },
        [](WheelTest& t) { return WheelTest::first_row_in_view(t.search().results()); } },
};

TEST_P(WheelTest, TurnsTheTopScreenOnlyForwardAndBack)
{
    start_with_nine_cities();
    const WheelCase& c = GetParam();
    c.open(*this);
    ASSERT_FALSE(HasFatalFailure());
    const Node* top = application->top_screen();
    const int start = c.position(*this);
    const int strip_start = pages().target();

    ASSERT_TRUE(application->on_wheel(4));
    tick(30);
    const int forward = c.position(*this);
    EXPECT_GE(forward, start + 3) << "four notches toward the end";
    EXPECT_EQ(application->top_screen(), top);
    if (top != &main_screen->root()) {
        EXPECT_EQ(pages().target(), strip_start) << "the page strip beneath stays where it was";
    }

    ASSERT_TRUE(application->on_wheel(-4));
    tick(30);
    EXPECT_EQ(c.position(*this), start) << "and as many back";
}

INSTANTIATE_TEST_SUITE_P(EveryScrollingScreen, WheelTest, testing::ValuesIn(wheel_cases),
    [](const testing::TestParamInfo<WheelCase>& info) { return std::string(info.param.name); });

}
