#include "tests/shell/ShellFixture.h"

#include "platform/MessageLoop.h"
#include "runtime/Registry.h"
#include "shell/GameBase.h"

#include <cstdlib>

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

std::string read_log(const TestFolders& folders)
{
    std::string bytes = TestFolders::read_file(folders.temp() + "/Weather.txt");
    String text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    return to_utf8(text);
}
