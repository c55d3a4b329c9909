// Golden images of the test screen (tests/data/skin/golden.xml), rendered by the skinview
// program from a skin that skinc compiled. WEATHER_UPDATE_GOLDEN=1 rewrites the golden files;
// a mismatch leaves <case>_err.png beside the golden one for a person to look at.

#include "tests/skin/SkinFixture.h"

#include "render/Png.h"

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

int run(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shell_quoted(const std::string& text)
{
    return "'" + text + "'";
}

bool same_pixels(const PixelBuffer& a, const PixelBuffer& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.at(x, y) != b.at(x, y))
                return false;
        }
    }
    return true;
}

}

class SkinView : public SkinFixture {
protected:
    void check_golden(const std::string& name, const std::string& size, int dpi)
    {
        std::string tools = WEATHER_TOOLS_DIR;
        std::string source = std::string(WEATHER_TEST_DATA) + "/skin/golden.xml";
        std::string skin = skin_folder() + "/golden.skin";
        std::string messages = m_folders.temp() + "/messages.txt";
        ASSERT_EQ(run(shell_quoted(tools + "/skinc") + " " + shell_quoted(source) + " " + shell_quoted(skin) + " 2>"
                      + shell_quoted(messages)),
            0)
            << TestFolders::read_file(messages);
        std::string rendered = m_folders.temp() + "/" + name + ".png";
        ASSERT_EQ(run(shell_quoted(tools + "/skinview") + " " + shell_quoted(skin) + " Golden " + size + " "
                      + std::to_string(dpi) + " " + shell_quoted(rendered) + " 2>" + shell_quoted(messages)),
            0)
            << TestFolders::read_file(messages);

        std::string golden = std::string(WEATHER_TEST_GOLDEN) + "/skin/" + name + ".png";
        std::string mismatch = std::string(WEATHER_TEST_GOLDEN) + "/skin/" + name + "_err.png";
        const char* update = std::getenv("WEATHER_UPDATE_GOLDEN");
        if (update && std::string(update) == "1") {
            std::filesystem::copy_file(rendered, golden, std::filesystem::copy_options::overwrite_existing);
            std::filesystem::remove(mismatch);
            return;
        }
        auto expected = read_png_565(golden);
        auto actual = read_png_565(rendered);
        ASSERT_NE(actual, nullptr) << rendered;
        ASSERT_NE(expected, nullptr) << "no golden image " << golden << " (WEATHER_UPDATE_GOLDEN=1 makes it)";
        if (same_pixels(*expected, *actual)) {
            std::filesystem::remove(mismatch);
        } else {
            std::filesystem::copy_file(rendered, mismatch, std::filesystem::copy_options::overwrite_existing);
            ADD_FAILURE() << name << " differs from " << golden << "; see " << mismatch;
        }
    }
};

TEST_F(SkinView, TestScreenAtNormalDensity)
{
    check_golden("golden_96dpi", "160x120", 96);
}

TEST_F(SkinView, TestScreenAtDoubleDensity)
{
    // From 192 dpi every point and font of the skin is doubled.
    check_golden("golden_192dpi", "320x240", 192);
}

TEST_F(SkinView, RefusesWhatItCannotShow)
{
    std::string skinview = std::string(WEATHER_TOOLS_DIR) + "/skinview";
    std::string skin = compile("<skin><node name=\"A\"/></skin>");
    std::string out = m_folders.temp() + "/out.png";
    std::string quiet = " 2>/dev/null";
    EXPECT_EQ(run(shell_quoted(skinview) + " " + shell_quoted(skin) + " Missing 10x10 96 " + shell_quoted(out) + quiet), 1);
    EXPECT_EQ(run(shell_quoted(skinview) + " " + shell_quoted(skin + ".none") + " A 10x10 96 " + shell_quoted(out) + quiet), 1);
    EXPECT_EQ(run(shell_quoted(skinview) + " " + shell_quoted(skin) + " A 10by10 96 " + shell_quoted(out) + quiet), 2);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(run(shell_quoted(skinview) + " " + shell_quoted(skin) + " A 10x10 96 " + shell_quoted(out) + quiet), 0);
    EXPECT_TRUE(std::filesystem::exists(out));
}
