// Golden images of the test screen (tests/data/skin/golden.xml), rendered by the skinview
// program from a skin that skinc compiled. WEATHER_UPDATE_GOLDEN=1 rewrites the golden files;
// a mismatch leaves <case>_err.png beside the golden one for a person to look at.

#include "tests/skin/WidgetsTesting.h"

#include "render/Png.h"

#include <filesystem>

class SkinView : public SkinFixture {
protected:
    void view_and_check(const std::string& name, const std::string& size, int dpi)
    {
        std::string tools = WEATHER_TOOLS_DIR;
        std::string source = std::string(WEATHER_TEST_DATA) + "/skin/golden.xml";
        std::string skin = skin_folder() + "/golden.skin";
        std::string messages = m_folders.temp() + "/messages.txt";
        ASSERT_EQ(run_command(shell_quoted(tools + "/skinc") + " " + shell_quoted(source) + " " + shell_quoted(skin) + " 2>"
                      + shell_quoted(messages)),
            0)
            << TestFolders::read_file(messages);
        std::string rendered = m_folders.temp() + "/" + name + ".png";
        ASSERT_EQ(run_command(shell_quoted(tools + "/skinview") + " " + shell_quoted(skin) + " Golden " + size + " "
                      + std::to_string(dpi) + " " + shell_quoted(rendered) + " 2>" + shell_quoted(messages)),
            0)
            << TestFolders::read_file(messages);

        auto actual = read_png_565(rendered);
        ASSERT_NE(actual, nullptr) << rendered;
        check_golden("skin", name, *actual);
    }
};

TEST_F(SkinView, TestScreenAtNormalDensity)
{
    view_and_check("golden_96dpi", "160x120", 96);
}

TEST_F(SkinView, TestScreenAtDoubleDensity)
{
    // From 192 dpi every point and font of the skin is doubled.
    view_and_check("golden_192dpi", "320x240", 192);
}

TEST_F(SkinView, RefusesWhatItCannotShow)
{
    std::string skinview = std::string(WEATHER_TOOLS_DIR) + "/skinview";
    std::string skin = compile("<skin><node name=\"A\"/></skin>");
    std::string out = m_folders.temp() + "/out.png";
    std::string quiet = " 2>/dev/null";
    EXPECT_EQ(run_command(shell_quoted(skinview) + " " + shell_quoted(skin) + " Missing 10x10 96 " + shell_quoted(out) + quiet), 1);
    EXPECT_EQ(run_command(shell_quoted(skinview) + " " + shell_quoted(skin + ".none") + " A 10x10 96 " + shell_quoted(out) + quiet), 1);
    EXPECT_EQ(run_command(shell_quoted(skinview) + " " + shell_quoted(skin) + " A 10by10 96 " + shell_quoted(out) + quiet), 2);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(run_command(shell_quoted(skinview) + " " + shell_quoted(skin) + " A 10x10 96 " + shell_quoted(out) + quiet), 0);
    EXPECT_TRUE(std::filesystem::exists(out));
}
