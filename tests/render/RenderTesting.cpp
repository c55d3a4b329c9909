#include "tests/render/RenderTesting.h"

#include "tests/support/GoldenImage.h"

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
    return golden_image_mismatch("render", name, buffer);
}
