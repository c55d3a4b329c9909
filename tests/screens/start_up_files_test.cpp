// The files of the start, read on a thread of their own as Weather reads them while its video
// starts: each is read only when the one before it was, and what failed is told apart, so the
// splash can show the message a start that read them one by one would have shown.

#include "tests/screens/ScreensFixture.h"

#include "screens/SplashScreen.h"
#include "shell/WhileWindowOpens.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class StartUpFilesTest : public ScreensTest { };

TEST_F(StartUpFilesTest, EachFileIsReadOnlyAfterTheOneBeforeIt)
{
    use_shipped_skin();
    const std::string splash = folders.app() + "/skins/bin/splash.skin";
    const std::string main = folders.app() + "/skins/bin/default.skin";
    const std::string language = folders.app() + "/english.lng";
    ASSERT_TRUE(fs::exists(splash) && fs::exists(main) && fs::exists(language));
    fs::copy_file(splash, folders.root() + "/splash.skin");
    fs::copy_file(main, folders.root() + "/default.skin");
    fs::copy_file(language, folders.root() + "/english.lng");

    using Main = StartUpFiles::Main;
    struct Case {
        const char* name;
        std::vector<std::string> missing;
        bool splash_loaded;
        Main main_state;
        bool main_skin;
        const char* no_skins; // what "NoSkins" reads in the dictionary read
    };
    const std::vector<Case> cases = {
        { "all there", {}, true, Main::Loaded, true, "The skins are missing, please reinstall" },
        { "no main skin", { main }, true, Main::NoSkin, false, "The skins are missing, please reinstall" },
        { "no language", { language }, true, Main::NoLanguage, false, "NoSkins" },
        { "no language nor main skin", { language, main }, true, Main::NoLanguage, false, "NoSkins" },
        { "no splash skin", { splash }, false, Main::NotRead, false, "NoSkins" },
    };
    DisplayInfo display {};
    display.width = display.usable_width = 480;
    display.height = display.usable_height = 640;
    display.logical_dpi = 192;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& file : { splash, main, language })
            fs::copy_file(folders.root() + "/" + fs::path(file).filename().string(), file, fs::copy_options::overwrite_existing);
        for (const std::string& file : c.missing)
            fs::remove(file);

        StartUpFiles files;
        WhileWindowOpens loading([&files, display] { files.load(display); });
        loading.finish();
        EXPECT_EQ(files.splash_loaded, c.splash_loaded);
        EXPECT_EQ(files.splash->has_skin(), c.splash_loaded);
        EXPECT_EQ(files.main_state, c.main_state);
        ASSERT_NE(files.main, nullptr);
        EXPECT_EQ(files.main->has_skin(), c.main_skin);
        if (c.main_skin) {
            EXPECT_EQ(to_utf8(files.main->skin_path()), to_utf8(SplashScreen::MAIN_SKIN));
        }
        EXPECT_EQ(to_utf8(translate(*files.main, SplashScreen::NO_SKINS_KEY)), c.no_skins);
    }
}

}
