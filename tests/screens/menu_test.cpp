// The menu, the message screen and the promotion page: the menu's variant and the full list,
// the unit and icon switches, the back key that ends the program when no entry is left, the
// message's fixed text, and where the promotion page's buttons lead.

#include "tests/screens/ScreensFixture.h"

#include "platform/MessageLoop.h"
#include "runtime/Registry.h"
#include "screens/FormMain.h"
#include "screens/FormMenu.h"
#include "screens/FormMessage.h"
#include "screens/FormTotal.h"
#include "screens/IconPageWidget.h"
#include "skin/ButtonWidget.h"
#include "skin/MultiNodeWidget.h"
#include "skin/TextWidget.h"

#include <filesystem>
#include <string>

namespace {

class MenuTest : public ScreensTest {
protected:
    static void install_companion() { ASSERT_TRUE(reg_set_string(WeatherSettings::COMPANION_KEY, u"InstallDir", u"/opt/tessaly")); }
    // `count` real cities with a temperature of 20 °C each.
    void write_real_cities(int count)
    {
        std::vector<City> cities;
        for (int i = 0; i < count; ++i) {
            std::string code = "TSXX00" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            std::string name = "City " + std::to_string(i);
            cities.push_back(city(name.c_str(), code.c_str(), 20, 26, 0));
        }
        write_cities(cities);
    }
    FormMenu& open_menu()
    {
        settings->notify(SettingsEvent::with(&SettingsEvent::show_menu));
        tick();
        return main_screen->menu();
    }
    static void click(Node& root, const char16_t* id)
    {
        auto* button = dynamic_cast<ButtonWidget*>(root.find(id));
        ASSERT_TRUE(button) << to_utf8(String(id));
        ASSERT_TRUE(button->listener());
        button->listener()->clicked(*button, Point {});
    }
    // A click on the child a switch shows, as the pen gives it.
    static void click_switch(MultiNodeWidget& multinode)
    {
        auto* shown = dynamic_cast<ButtonWidget*>(multinode.children().at(multinode.current()));
        ASSERT_TRUE(shown);
        ASSERT_TRUE(shown->listener());
        shown->listener()->clicked(*shown, Point {});
    }
    // What the switches show: C, F, icon on, icon off (1 = on).
    std::string switches() const
    {
        FormMenu& menu = main_screen->menu();
        return std::to_string(menu.celsius().current()) + std::to_string(menu.fahrenheit().current())
            + std::to_string(menu.icon_on().current()) + std::to_string(menu.icon_off().current());
    }
    std::vector<String> page_temperatures() const
    {
        std::vector<String> texts;
        IconPageWidget& pages = main_screen->pages();
        for (size_t i = 0; i < pages.page_count(); ++i) {
            if (!pages.page(i).is_promotion())
                texts.push_back(pages.page(i).temperature_text().text());
        }
        return texts;
    }
};

TEST_F(MenuTest, TheVariantAndTheAddKeyFollowTheCompanionAndTheListSize)
{
    struct Case {
        bool companion;
        int real_cities;
        const char16_t* skin_node;
        bool message; // the add key shows the message instead of the search
    };
    const Case cases[] = {
        { false, 0, u"FormMenuSimple", false },
        { false, 8, u"FormMenuSimple", false },
        { false, 9, u"FormMenuSimple", true }, // 9 cities and the promotion entry: 10 entries
        { false, 10, u"FormMenuSimple", true }, // a longer list loads as it is
        { true, 0, u"FormMenu", false },
        { true, 9, u"FormMenu", false },
        { true, 10, u"FormMenu", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.real_cities) + (c.companion ? " cities with Tessaly" : " cities without Tessaly"));
        stop();
        std::filesystem::remove_all(folders.registry());
        std::filesystem::create_directories(folders.registry());
        if (c.companion)
            install_companion();
        write_real_cities(c.real_cities);
        start();
        show_main();
        ASSERT_EQ(settings->companion_installed(), c.companion);
        EXPECT_EQ(FormMenu::list_full(settings->size()), c.message);

        FormMenu& menu = open_menu();
        EXPECT_EQ(menu.root().id(), String(c.skin_node));
        EXPECT_EQ(application->top_screen(), &menu.root());
        click(menu.root(), u"btnAdd");
        tick(20);
        Node* expected = c.message ? &main_screen->message().root() : &main_screen->search().root();
        EXPECT_EQ(application->top_screen(), expected);
        EXPECT_FALSE(menu.shown());
    }
}

TEST_F(MenuTest, TheSwitchesFollowTheStoredFlagsAndEveryUnitClickRedrawsThePages)
{
    write_real_cities(2);
    start();
    show_main();
    // Celsius and the icon flag off, as a first start has them.
    EXPECT_EQ(switches(), "1001");
    EXPECT_EQ(page_temperatures(), (std::vector<String> { u"+20\u00B0", u"+20\u00B0" }));
    FormMenu& menu = open_menu();

    click_switch(menu.fahrenheit());
    EXPECT_FALSE(settings->degree());
    EXPECT_EQ(switches(), "0101");
    EXPECT_EQ(page_temperatures(), (std::vector<String> { u"+68\u00B0", u"+68\u00B0" }));

    // Fahrenheit again: the pages are drawn again (a text changed behind their back comes
    // back), and the switches stay.
    main_screen->pages().page(0).temperature_text().set_text(u"stale");
    click_switch(menu.fahrenheit());
    EXPECT_EQ(switches(), "0101");
    EXPECT_EQ(page_temperatures(), (std::vector<String> { u"+68\u00B0", u"+68\u00B0" }));

    click_switch(menu.icon_on());
    EXPECT_TRUE(settings->icon());
    EXPECT_EQ(switches(), "0110");
    click_switch(menu.icon_off());
    EXPECT_FALSE(settings->icon());
    EXPECT_EQ(switches(), "0101");

    click_switch(menu.celsius());
    EXPECT_TRUE(settings->degree());
    EXPECT_EQ(switches(), "1001");
    EXPECT_EQ(page_temperatures(), (std::vector<String> { u"+20\u00B0", u"+20\u00B0" }));
}

TEST_F(MenuTest, TheSwitchesShowStoredFahrenheitAndTheIconFlagFromTheStart)
{
    ASSERT_TRUE(reg_set_dword(APPLICATION_KEY, u"Degree", 0));
    ASSERT_TRUE(reg_set_dword(APPLICATION_KEY, u"Icon", 1));
    start();
    show_main();
    EXPECT_EQ(switches(), "0110");
}

TEST_F(MenuTest, BackEndsTheProgramOnlyWhenNoEntryIsLeft)
{
    for (bool companion : { false, true }) {
        SCOPED_TRACE(companion ? "with Tessaly" : "without Tessaly");
        stop();
        std::filesystem::remove_all(folders.registry());
        std::filesystem::create_directories(folders.registry());
        if (companion)
            install_companion();
        write_real_cities(0);
        start();
        show_main();
        FormMenu& menu = open_menu();
        click(menu.root(), u"btnBack");
        tick(20);
        EXPECT_FALSE(menu.shown());
        // With Tessaly and no city the list is empty: the quit message waits. Without it the
        // promotion entry stays and the program goes on.
        platform::Message quit;
        EXPECT_EQ(platform::peek_message(quit, platform::NO_WINDOW, platform::WM_QUIT, platform::WM_QUIT), companion);
    }
}

TEST_F(MenuTest, TheMessageAsksToDeleteCitiesAndBackClosesIt)
{
    start();
    show_main();
    settings->notify(SettingsEvent::with(&SettingsEvent::too_many_cities));
    tick();
    FormMessage& message = main_screen->message();
    EXPECT_EQ(application->top_screen(), &message.root());
    auto* text = dynamic_cast<TextWidget*>(message.root().find(u"message"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), u"Delete some cities before adding");
    click(message.root(), u"btnBack");
    tick(20);
    EXPECT_FALSE(message.shown());
    EXPECT_EQ(application->top_screen(), &main_screen->root());
}

}

namespace {

std::vector<uint16_t> pixels_of(const PixelBuffer& picture)
{
    std::vector<uint16_t> pixels;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            pixels.push_back(picture.at(x, y));
    }
    return pixels;
}

}

// The main screen beneath the open menu shows the new unit at once, not only when the menu closes.
TEST_F(MenuTest, AUnitChosenInTheMenuShowsOnThePageBeneathIt)
{
    write_real_cities(2);
    start();
    show_main();
    open_menu();
    for (int frame = 0; frame < 10; ++frame) {
        tick();
        render_frame();
    }
    ASSERT_NE(application->snapshot().view(), nullptr);
    auto celsius = pixels_of(*application->snapshot().view());

    click_switch(main_screen->menu().fahrenheit());
    EXPECT_TRUE(application->needs_redraw(RedrawCheck::Changed));
    tick();
    render_frame();
    ASSERT_NE(application->snapshot().view(), nullptr);
    auto beneath = pixels_of(*application->snapshot().view());
    EXPECT_NE(beneath, celsius);

    // What the menu showed beneath it is the main screen as it shows once the menu is gone.
    ASSERT_TRUE(application->pop_screen(&main_screen->menu().root(), ScreenChange::Instant));
    std::unique_ptr<PixelBuffer> shown;
    for (int frame = 0; frame < 10; ++frame) {
        tick();
        shown = render_frame();
    }
    EXPECT_EQ(pixels_of(*shown), beneath);
}
