// The start-up behind the splash: nothing is loaded while the splash is still appearing (until
// the application's dim level is 128), and start-up ends with the search on top when there is
// no real city yet, with Tessaly or without it.

#include "tests/screens/ScreensFixture.h"

#include "runtime/Registry.h"
#include "screens/FormMain.h"
#include "screens/ProgramNodeTypes.h"
#include "screens/SplashScreen.h"

#include <filesystem>

namespace {

class StartUpTest : public ScreensTest {
protected:
    ~StartUpTest() override
    {
        splash.reset();
        splash_properties.reset();
        if (registered)
            unregister_program_node_types();
    }

    // As the program entry does: the application, the splash skin, the node types and the
    // splash, which then appears over the frames that follow.
    void show_splash()
    {
        use_shipped_skin();
        application = std::make_unique<tavlo::Application>(u"Weather");
        splash_properties = std::make_unique<Properties>();
        ASSERT_TRUE(splash_properties->load_skin(SplashScreen::SPLASH_SKIN, application->screen_rect()));
        application->use_window(false);
        application->use_display(0);
        register_program_node_types();
        registered = true;
        splash = std::make_unique<SplashScreen>(*splash_properties);
    }

    // One frame of the main loop: the tick, then the drawing (which moves the dim level).
    void frame()
    {
        tick();
        (void)render_frame();
    }
    // Frames until the splash has left the screen stack (at most `limit`).
    void run_start_up(int limit = 60)
    {
        for (int i = 0; i < limit && splash_shown(); ++i)
            frame();
        for (int i = 0; i < 20; ++i)
            frame();
    }

    bool splash_shown() const
    {
        for (const auto& entry : application->screens()) {
            if (entry.screen == splash.get())
                return true;
        }
        return false;
    }

    std::unique_ptr<Properties> splash_properties;
    std::unique_ptr<SplashScreen> splash;
    bool registered { false };
};

TEST_F(StartUpTest, NothingIsLoadedBeforeTheSplashHasAppeared)
{
    write_cities({ city("Berlin, Germany", "GMXX0007", 5, 26, 2) });
    show_splash();
    int frames_before = 0;
    for (; frames_before < 40 && !splash->settings(); ++frames_before) {
        // Before this frame the level was above 128: the splash was still appearing, and
        // neither the language nor the main skin nor the settings were loaded.
        const int level = application->dim_level();
        EXPECT_EQ(splash->main_properties().find_skin_node(u"FormMain"), nullptr) << "level " << level;
        EXPECT_EQ(splash->main_screen(), nullptr);
        tick();
        if (splash->settings()) {
            EXPECT_EQ(level, SplashScreen::GO_AHEAD_LEVEL) << "the load ran at another level";
        }
        (void)render_frame();
    }
    ASSERT_NE(splash->settings(), nullptr) << "start-up never ran";
    // The splash dims in by 16 a frame from 256: eight frames to 128, and the load runs in the
    // ninth frame's tick.
    EXPECT_EQ(frames_before, 9);
    EXPECT_NE(splash->main_properties().find_skin_node(u"FormMain"), nullptr);
    ASSERT_NE(splash->main_screen(), nullptr);
    EXPECT_EQ(splash->settings()->city(0).city, u"Berlin, Germany");
}

// Without a real city the first thing to do is to find one: start-up ends with the search on
// top, over the promotion page or (with Tessaly) over no page at all; with a city, the pages.
TEST_F(StartUpTest, WithoutARealCityStartUpEndsWithTheSearchOnTop)
{
    struct Case {
        const char* name;
        bool tessaly;
        bool city;
        bool search_on_top;
    };
    const Case cases[] = {
        { "Tessaly, no city", true, false, true },
        { "no Tessaly, no city", false, false, true },
        { "Tessaly, a city", true, true, false },
        { "no Tessaly, a city", false, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reg_set_string(WeatherSettings::COMPANION_KEY, u"InstallDir", c.tessaly ? u"/opt/tessaly" : u"");
        std::filesystem::remove(folders.app() + "/settings.xml");
        if (c.city)
            write_cities({ city("Berlin, Germany", "GMXX0007", 5, 26, 2) });
        show_splash();
        run_start_up();
        ASSERT_FALSE(splash_shown()) << "the splash is gone";
        ASSERT_NE(splash->main_screen(), nullptr);
        FormMain& main = *splash->main_screen();
        EXPECT_EQ(application->top_screen(), c.search_on_top ? &main.search().root() : &main.root());
        EXPECT_EQ(main.search().shown(), c.search_on_top);
        splash.reset();
        splash_properties.reset();
        unregister_program_node_types();
        registered = false;
        application.reset();
    }
}

}
