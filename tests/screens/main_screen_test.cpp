// The main screen: its pages follow the city list, a change of the list is on disk at once, and
// the buttons end the program or open the city list or the menu.

#include "tests/screens/ScreensFixture.h"

#include "platform/MessageLoop.h"
#include "runtime/LanguageTable.h"
#include "shell/GameBase.h"
#include "screens/FormMain.h"
#include "screens/IconPageWidget.h"
#include "skin/ButtonWidget.h"
#include "skin/TextWidget.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class MainScreenTest : public ScreensTest {
protected:
    std::vector<String> page_names()
    {
        std::vector<String> names;
        IconPageWidget& pages = main_screen->pages();
        for (size_t i = 0; i < pages.page_count(); ++i) {
            EXPECT_EQ(pages.page(i).storage_index(), i);
            names.push_back(pages.page(i).is_promotion() ? u"*" : pages.page(i).name_text().text());
        }
        return names;
    }
    std::string saved_list() const { return TestFolders::read_file(folders.app() + "/settings.xml"); }
    void click(const char16_t* id)
    {
        auto* button = dynamic_cast<ButtonWidget*>(main_screen->root().find(id));
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->listener());
        button->listener()->clicked(*button, Point {});
    }
};

TEST_F(MainScreenTest, RemovingTheFirstCityKeepsThePromotionPageSecondAndSavesTheList)
{
    write_cities({ city("Berlin", "DE160081", 3, 26, 5), city("Paris", "FRXX0076", 8, 28, 5),
        city("Rome", "ITXX0067", 14, 32, 5) });
    start();
    show_main();
    EXPECT_EQ(page_names(), (std::vector<String> { u"Berlin", u"*", u"Paris", u"Rome" }));
    settings->remove_city(0);
    EXPECT_EQ(page_names(), (std::vector<String> { u"Paris", u"*", u"Rome" }));
    EXPECT_EQ(saved_list().find("Berlin"), std::string::npos) << saved_list();
    EXPECT_NE(saved_list().find("Rome"), std::string::npos) << saved_list();

    settings->swap_cities(0, 1);
    EXPECT_EQ(page_names(), (std::vector<String> { u"Rome", u"*", u"Paris" }));
    EXPECT_LT(saved_list().find("Rome"), saved_list().find("Paris")) << saved_list();

    settings->remove_city(1);
    EXPECT_EQ(page_names(), (std::vector<String> { u"Rome", u"*" }));
}

TEST_F(MainScreenTest, AnAddedCityGetsAPageAndIsSavedAtOnce)
{
    start();
    show_main();
    EXPECT_EQ(page_names(), (std::vector<String> { u"*" }));
    ASSERT_TRUE(settings->add_city(u"DE160081", u"Berlin, Germany"));
    EXPECT_EQ(page_names(), (std::vector<String> { u"Berlin", u"*" }));
    ASSERT_TRUE(settings->add_city(u"FRXX0076", u"Paris, France"));
    EXPECT_EQ(page_names(), (std::vector<String> { u"Berlin", u"*", u"Paris" }));
    EXPECT_NE(saved_list().find("FRXX0076"), std::string::npos) << saved_list();
}

TEST_F(MainScreenTest, TheMenuButtonOpensTheMenuWithoutCitiesAndTheCityListWithThem)
{
    start();
    show_main();
    click(u"btnMenu");
    EXPECT_EQ(application->top_screen(), &main_screen->menu().root());
    main_screen->menu().close();
    ASSERT_TRUE(settings->add_city(u"DE160081", u"Berlin, Germany"));
    click(u"btnMenu");
    EXPECT_EQ(application->top_screen(), &main_screen->city_list().root());
}

TEST_F(MainScreenTest, TheExitButtonEndsTheMainLoop)
{
    start();
    show_main();
    click(u"btnExit");
    // The quit message is waiting: the loop returns at once.
    EXPECT_EQ(application->window().run(), 0);
}

TEST_F(MainScreenTest, ThreeCitiesLookTheSameEveryRun)
{
    // Fixed temperatures and conditions; the last-update line and the day labels depend on
    // today, so the golden picture is of cities with no forecast days and no update time.
    City berlin = city("Berlin", "DE160081", 3, 26, 0);
    City paris = city("Paris", "FRXX0076", -8, 28, 0);
    City rome = city("Rome", "ITXX0067", 14, 32, 0);
    for (City* c : { &berlin, &paris, &rome })
        c->request_date = DateTime();
    write_cities({ berlin, paris, rome });
    start();
    show_main();
    tick();
    check_golden("screens", "main_three_cities_240x320", *render_frame());
    main_screen->pages().jump_to_page(2);
    tick();
    check_golden("screens", "main_three_cities_page2_240x320", *render_frame());
}

}

namespace {

// A settings.xml that cannot be replaced: a folder with something in it has taken its name,
// so every save fails as on a full disk or in a folder the user may not write into.
void block_the_settings_file(const std::string& path)
{
    fs::remove(path);
    fs::create_directories(path + "/in the way");
}

}

// A save that fails is told once, on top of what the change opened (the city list after a city
// was added in the search), and not again at the next change while it keeps failing; once a
// save succeeds, the next failure is told again.
TEST_F(MainScreenTest, AListThatCannotBeSavedIsToldOnceOnTop)
{
    write_cities({ city("Berlin", "DE160081", 3, 26, 0) });
    start();
    show_main();
    const std::string file = folders.app() + "/settings.xml";
    block_the_settings_file(file);

    // As the search adds a city: the addition, then the city list.
    ASSERT_TRUE(settings->add_city(u"FRXX0076", u"Paris, France"));
    settings->notify(SettingsEvent::with(&SettingsEvent::show_city_list));
    tick(20);
    EXPECT_EQ(application->top_screen(), &main_screen->message().root());
    EXPECT_EQ(main_screen->message().text(), translate(*properties, FormMain::SAVE_FAILED_KEY));
    EXPECT_NE(main_screen->message().text(), FormMain::SAVE_FAILED_KEY) << "the dictionary has the text";
    main_screen->message().close();
    tick(20);
    EXPECT_EQ(application->top_screen(), &main_screen->city_list().root());

    settings->swap_cities(0, 1);
    tick(20);
    EXPECT_EQ(application->top_screen(), &main_screen->city_list().root()) << "told a second time";

    fs::remove_all(file);
    settings->swap_cities(0, 1);
    EXPECT_NE(saved_list().find("FRXX0076"), std::string::npos) << "the next change saves the list";
    block_the_settings_file(file);
    settings->remove_city(1);
    tick(20);
    EXPECT_EQ(application->top_screen(), &main_screen->message().root()) << "a new failure is told";
}

// The notice as a user sees it, in the shipped skin: the whole text wrapped inside the card,
// at the smallest and the usual window size.
TEST_F(MainScreenTest, TheFailedSaveNoticeIsLegibleAtEverySize)
{
    use_shipped_skin();
    fs::copy_file(std::string(WEATHER_APP_DIR) + "/english.lng", folders.app() + "/english.lng",
        fs::copy_options::overwrite_existing);
    struct Size {
        int width;
        int height;
    };
    for (Size size : { Size { 240, 320 }, Size { 480, 640 }, Size { 320, 240 } }) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        start(size.width, size.height);
        show_main();
        block_the_settings_file(folders.app() + "/settings.xml");
        settings->set_degree(true);
        ASSERT_TRUE(settings->add_city(u"DE160081", u"Berlin, Germany"));
        settings->notify(SettingsEvent::with(&SettingsEvent::city_list_closed));
        tick(30);
        ASSERT_EQ(application->top_screen(), &main_screen->message().root());
        check_golden("screens", "save_failed_" + std::to_string(size.width) + "x" + std::to_string(size.height), *render_frame());
        stop();
        fs::remove_all(folders.app() + "/settings.xml");
    }
}
