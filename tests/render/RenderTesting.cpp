#include "tests/render/RenderTesting.h"

#include "render/FontLibrary.h"
#include "render/Png.h"
#include "runtime/Log.h"
#include "runtime/Registry.h"

#include <cstdlib>
#include <filesystem>

std::string log_text(const TestFolders& folders)
{
    return TestFolders::read_utf16_file(folders.temp() + "/Weather.txt");
}

void enable_log()
{
    // Switching the log off and on again makes it start a new file in this test's folder, also
    // when an earlier test of the same process had it on.
    reg_set_dword(MAKER_KEY, u"Log", 0);
    get_log();
    reg_set_dword(MAKER_KEY, u"Log", 1);
}

void pin_test_fonts()
{
    static const bool pinned = FontLibrary::use_font_files({
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
    });
    (void)pinned;
}

std::string check_golden(const std::string& name, const PixelBuffer& buffer)
{
    const std::string folder = std::string(WEATHER_TEST_GOLDEN) + "/render/";
    const std::string golden = folder + name + ".png";
    const std::string error = folder + name + "_err.png";
    const char* update = std::getenv("WEATHER_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::filesystem::remove(error);
        return write_png(golden, buffer) ? "" : "cannot write " + golden;
    }
    auto expected = read_png_565(golden);
    if (!expected) {
        write_png(error, buffer);
        return "no golden image " + golden + " (run with WEATHER_UPDATE_GOLDEN=1 and look at it)";
    }
    int differing = 0;
    if (expected->width() != buffer.width() || expected->height() != buffer.height()) {
        differing = -1;
    } else {
        for (int y = 0; y < buffer.height(); ++y)
            for (int x = 0; x < buffer.width(); ++x)
                differing += expected->at(x, y) != buffer.at(x, y);
    }
    if (differing == 0) {
        std::filesystem::remove(error);
        return "";
    }
    write_png(error, buffer);
    return differing < 0 ? "size differs from " + golden
                         : std::to_string(differing) + " pixels differ from " + golden + "; see " + error;
}
