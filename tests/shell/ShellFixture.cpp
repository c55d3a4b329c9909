/*
 * Forces SDL's dummy video driver in a static initializer, before a test creates its application,
 * then builds that application on start(), runs its window's loop in drain() and releases it in
 * the destructor while the listener it was given still exists.
 */
#include "tests/shell/ShellFixture.h"

#include "tests/support/ApplicationFrame.h"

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
    // The quit message is queued before the loop runs, so run() handles what was already waiting
    // and then returns.
    platform::post_quit_message(0);
    application->window().run();
}

std::unique_ptr<PixelBuffer> ShellTest::render_frame()
{
    return compose_frame(*application);
}

std::string read_log(const TestFolders& folders)
{
    return TestFolders::read_utf16_file(folders.temp() + "/Weather.txt");
}
