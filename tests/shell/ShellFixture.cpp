#include "tests/shell/ShellFixture.h"

#include "platform/MessageLoop.h"
#include "render/Png.h"
#include "runtime/Registry.h"
#include "shell/GameBase.h"

#include <cstdlib>
#include <filesystem>

namespace {

// Every test runs headless, whatever display the person running them has.
const bool headless = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return true;
}();

}

ShellTest::ShellTest()
{
    (void)headless;
}

ShellTest::~ShellTest()
{
    application.reset();
}

tavlo::Application& ShellTest::start()
{
    application = std::make_unique<tavlo::Application>(u"Weather");
    application->set_listener(&listener);
    return *application;
}

void ShellTest::drain()
{
    platform::post_quit_message(0);
    application->window().run();
}

std::unique_ptr<PixelBuffer> ShellTest::render_frame()
{
    DisplayInfo r = application->screen_rect();
    auto frame = PixelBuffer::create(r.usable_width, r.usable_height);
    RenderSurface surface = RenderSurface::wrap(*frame);
    application->render(surface);
    return frame;
}

void check_golden(const std::string& name, const PixelBuffer& picture)
{
    std::string folder = std::string(WEATHER_TEST_GOLDEN) + "/shell";
    std::string golden = folder + "/" + name + ".png";
    std::string mismatch = folder + "/" + name + "_err.png";
    const char* update = std::getenv("WEATHER_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(write_png(golden, picture));
        std::filesystem::remove(mismatch);
        return;
    }
    auto expected = read_png_565(golden);
    ASSERT_NE(expected, nullptr) << "no golden image " << golden << " (WEATHER_UPDATE_GOLDEN=1 makes it)";
    bool same = expected->size() == picture.size();
    for (int y = 0; same && y < picture.height(); ++y) {
        for (int x = 0; same && x < picture.width(); ++x)
            same = expected->at(x, y) == picture.at(x, y);
    }
    if (same) {
        std::filesystem::remove(mismatch);
    } else {
        write_png(mismatch, picture);
        ADD_FAILURE() << name << " differs from " << golden << "; see " << mismatch;
    }
}

std::string read_log(const TestFolders& folders)
{
    return TestFolders::read_utf16_file(folders.temp() + "/Weather.txt");
}
