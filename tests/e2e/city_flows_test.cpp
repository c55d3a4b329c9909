// The flows of a user with the city list and the search: cities added by typing and one by the
// alphabet ruler, a row dragged by its handle past two others with the main screen's pages
// following, a city deleted with its confirmation (one press alone deletes nothing), and the
// same list in the same order after a restart.

#include "tests/e2e/WeatherSession.h"

#include <thread>

namespace {

using namespace std::chrono_literals;

class CityFlows : public WeatherSession {
protected:
    // Keys and text go to the focused window (the only one), as a keyboard's do; the input
    // method then turns the text into characters.
    void key(const std::string& name)
    {
        ASSERT_TRUE(display().xdotool({ "key", name }));
        std::this_thread::sleep_for(150ms);
    }
    void type(const std::string& text) { ASSERT_TRUE(display().xdotool({ "type", "--delay", "40", text })); }
    void click(int x, int y)
    {
        ASSERT_TRUE(display().click(window(), x, y));
        std::this_thread::sleep_for(150ms);
    }
    // The real cities in settings.xml, in their order.
    std::vector<std::string> saved_cities() const
    {
        std::vector<std::string> names;
        std::string file = settings_file();
        for (size_t at = file.find("city=\""); at != std::string::npos; at = file.find("city=\"", at + 1)) {
            size_t start = at + 6;
            names.push_back(file.substr(start, file.find('"', start) - start));
        }
        return names;
    }
    // The search keeps its text from the last visit: it is erased first.
    void clear_search()
    {
        ASSERT_TRUE(display().xdotool({ "key", "--repeat", "24", "--delay", "15", "BackSpace" }));
    }
    // Types the text into the search and chooses the first result.
    void add_by_typing(const std::string& text, const std::string& picture)
    {
        clear_search();
        type(text);
        expect_picture(picture);
        click(200, first_result_y);
    }

    // The names as the shipped city database has them.
    const std::string berlin = "Berlin, State of Berlin, Germany";
    const std::string london = "London, England, United Kingdom";
    const std::string tromso = "Troms\xc3\xb8, Norway";

    static constexpr int first_result_y = 162;
    // The city list's rows at 480 x 640: 72 pixels apart, the handle at the left and the
    // delete button at the right.
    static constexpr int first_row_y = 105;
    static constexpr int row_pitch = 72;
    static constexpr int handle_x = 36;
    static constexpr int delete_x = 440;
};

TEST_F(CityFlows, AddReorderDeleteAndFindTheSameListAfterARestart)
{
    // feedgate knows none of these codes: the pages stay without data, the same on every run.
    start_feed(three_places());
    start_weather(480, 640);
    // The first start opens the search by itself.
    expect_picture("first_start_480x640");

    // Three cities by typing: each one opens the city list with the new city.
    add_by_typing("berlin, state", "city_search_berlin_480x640");
    expect_picture("city_list_berlin_480x640");
    key("F2");
    key("Return");
    add_by_typing("london, eng", "city_search_london_480x640");
    key("F2");
    key("Return");
    // Without accents, as on a keyboard that has none.
    add_by_typing("tromso", "city_search_tromso_480x640");
    expect_picture("city_list_three_480x640");
    ASSERT_EQ(saved_cities(), (std::vector<std::string> { berlin, london, tromso }));

    // One by the ruler: with the search text gone every record is listed; a press low on the
    // ruler jumps to the first city of its letter, and that city is chosen.
    key("F2");
    key("Return");
    // The search opens as it was left, its last text selected: typing replaces it.
    expect_picture("city_search_reopened_480x640");
    clear_search();
    expect_picture("city_search_everything_480x640");
    // The wheel over the results scrolls them, and back.
    wheel(200, 300, 5, 3);
    expect_picture("city_search_wheel_480x640");
    wheel(200, 300, 4, 3);
    expect_picture("city_search_everything_480x640");
    click(455, 520);
    expect_picture("city_search_ruler_480x640");
    click(200, first_result_y);
    expect_picture("city_list_four_480x640");
    ASSERT_EQ(saved_cities().size(), 4u);
    const std::string by_ruler = saved_cities()[3];

    // Berlin's handle dragged down past London and Tromsø: Berlin comes third, and the main
    // screen's first page is London's.
    ASSERT_TRUE(display().drag(window(), handle_x, first_row_y, handle_x, first_row_y + 2 * row_pitch + 10, 12, 40));
    expect_picture("city_list_reordered_480x640");
    EXPECT_EQ(saved_cities(), (std::vector<std::string> { london, tromso, berlin, by_ruler }));
    key("Escape");
    expect_picture("main_london_first_480x640");
    // The second page is the promotion page, then Tromsø and Berlin.
    key("Right");
    key("Right");
    expect_picture("main_tromso_third_480x640");

    // Deleting the city added by the ruler: the first press only asks.
    key("F2");
    click(delete_x, first_row_y + 3 * row_pitch);
    expect_picture("city_list_confirm_480x640");
    EXPECT_EQ(saved_cities().size(), 4u) << "one press alone deletes nothing";
    click(300, first_row_y + 3 * row_pitch);
    expect_picture("city_list_reordered_three_480x640");
    EXPECT_EQ(saved_cities(), (std::vector<std::string> { london, tromso, berlin }));
    key("Escape");
    expect_picture("main_after_delete_480x640");
    press_exit();

    // The next start shows the same list in the same order.
    start_weather(480, 640);
    expect_picture("main_restarted_480x640");
    key("F2");
    expect_picture("city_list_reordered_three_480x640");
    key("Escape");
    expect_picture("main_restarted_480x640");
    press_exit();
    EXPECT_EQ(saved_cities(), (std::vector<std::string> { london, tromso, berlin }));
}

TEST_F(CityFlows, TheSearchAndTheCityListOnASmallScreen)
{
    start_feed(three_places());
    start_weather(240, 320);
    expect_picture("first_start_240x320");
    type("zurich");
    expect_picture("city_search_zurich_240x320");
    // One design pixel is one pixel here: the first result is half as far down.
    click(100, first_result_y / 2);
    expect_picture("city_list_zurich_240x320");
    EXPECT_EQ(saved_cities(), (std::vector<std::string> { "Z\xc3\xbcrich, Zurich, Switzerland" }));
    key("Escape");
    expect_picture("main_zurich_240x320");
    press_exit();
}

}
