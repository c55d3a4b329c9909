// Golden images of the shipped screens, rendered by skinview from the compiled skins of the
// program folder with the English texts and data such as the program fills in, at the size the
// skin is drawn for (240 x 320 at 96 dpi), at double density (480 x 640 at 192 dpi, the default
// window), in landscape (320 x 240) and at four times the density (960 x 1280 at 384 dpi), the
// last two densities from the skin's 2x and 4x picture sets. The main screen and the city list
// are drawn as a skin author sees them, with the program's own node types empty (no page, no
// row); their goldens with cities come from the running program.
// WEATHER_UPDATE_GOLDEN=1 rewrites the golden files; a mismatch leaves <name>_err.png beside
// the golden one in tests/golden/assets.

#include "render/Png.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ScreenSize {
    const char* label;
    int width;
    int height;
    int dpi;
};

const ScreenSize sizes[] = { { "240x320", 240, 320, 96 }, { "480x640", 480, 640, 192 }, { "320x240", 320, 240, 96 },
    { "960x1280", 960, 1280, 384 } };

struct View {
    const char* skin;
    const char* node;
    // The golden's name, before its size.
    const char* name;
    // Height of the node in design pixels, 0 for the whole screen.
    int rows;
    // What a screen fills in and the colour beneath it: the page colour under pages and rows,
    // the dimmed screen under the overlays.
    std::string options;
};

const std::string page_colour = "--background '#16263a' ";
const std::string dimmed = "--background '#0b131d' ";

const std::vector<View> views {
    { "default", "WeatherView", "WeatherView", 0,
        page_colour + "--text ctext=London --text 'wtext=+12°' --text 'mtext=Last update: December 18, 10:15' --picture image=image30" },
    // A city that has never had data keeps the skin's texts but for its name.
    { "default", "WeatherView", "WeatherView_nodata", 0, page_colour + "--text ctext=Oslo --picture image=imagebad" },
    { "default", "WeatherLine", "WeatherLine", 24,
        page_colour + "--text dtext2=Saturday --text dtext1=Tomorrow --text 'ttext1=+9°' --text 'ttext2=-3°' --picture wimage=image11" },
    { "default", "AdvScreen", "AdvScreen", 0,
        page_colour + "--text 'ctext=Works best with Tessaly - cutting-edge User Interface!' --text 'wtext=Download free 14-day trial'"
                      " --text 'mtext=Install Tessaly to remove this page'" },
    { "default", "FormMain", "FormMain", 0, page_colour },
    { "default", "FormItems", "FormItems", 0, "" },
    { "default", "FormMenu", "FormMenu", 0, dimmed + "--select btnC=1 --select btnVal=1" },
    { "default", "FormMenuSimple", "FormMenuSimple", 0, dimmed + "--select btnF=1" },
    { "default", "FormTotal", "FormTotal", 0, "--text editName=Lon --text '#text=L'" },
    { "default", "SimpleElement", "SimpleElement", 30, "--text 'text=London, United Kingdom'" },
    // A city row as the list binds it, and with its delete confirmation shown.
    { "default", "CityListElement", "CityListElement", 36, "--text text=Berlin --hide btnDelF" },
    { "default", "CityListElement", "CityListElement_confirm", 36, "--text text=Berlin" },
    { "default", "FormMessage", "FormMessage", 0, dimmed + "--text 'message=Delete some cities before adding'" },
    { "splash", "Splash", "Splash", 0, "" },
};

}

TEST(ShippedGoldens, EveryScreenThatSkinviewDrawsAtEachSizeAndDensity)
{
    TestFolders folders;
    const std::string app = WEATHER_APP_DIR;
    const std::string skinview = std::string(WEATHER_TOOLS_DIR) + "/skinview";
    const std::string messages = folders.temp() + "/messages.txt";
    for (const View& view : views) {
        for (const ScreenSize& size : sizes) {
            std::string name = std::string(view.name) + "_" + size.label;
            SCOPED_TRACE(name);
            int scale = size.dpi >= 384 ? 4 : size.dpi >= 192 ? 2 : 1;
            int height = view.rows ? view.rows * scale : size.height;
            std::string rendered = folders.temp() + "/" + name + ".png";
            std::string command = shell_quoted(skinview) + " --language " + shell_quoted(app + "/english.lng") + " " + view.options
                + " " + shell_quoted(app + "/skins/bin/" + view.skin + ".skin") + " " + view.node + " " + std::to_string(size.width) + "x"
                + std::to_string(height) + " " + std::to_string(size.dpi) + " " + shell_quoted(rendered) + " 2>" + shell_quoted(messages);
            ASSERT_EQ(run_command(command), 0) << TestFolders::read_file(messages);
            auto picture = read_png_565(rendered);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(golden_image_mismatch("assets", name, *picture), "");
        }
    }
}
