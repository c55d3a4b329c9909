#include "tests/shell/ShellFixture.h"

#include "tests/support/GoldenImage.h"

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
    std::string mismatch = golden_image_mismatch("shell", name, picture);
    if (!mismatch.empty())
        ADD_FAILURE() << mismatch;
}

std::string read_log(const TestFolders& folders)
{
    return TestFolders::read_utf16_file(folders.temp() + "/Weather.txt");
}
