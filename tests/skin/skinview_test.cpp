// Golden images of the test screen (tests/data/skin/golden.xml), rendered by the skinview
// program from a skin that skinc compiled. WEATHER_UPDATE_GOLDEN=1 rewrites the golden files;
// a mismatch leaves <case>_err.png beside the golden one for a person to look at.

#include "tests/skin/WidgetsTesting.h"

#include "render/Png.h"
#include "runtime/Registry.h"

#include <filesystem>

// Runs the skinc and skinview programs through the shell and judges them by exit status, by the
// files they leave and by what they print. The golden cases compile a source with skinc and
// compare the picture skinview draws from it; the others compile small skins through the fixture
// and vary one argument or option at a time. Statuses are 0 for a drawn picture, 1 for a skin,
// node or id that cannot be used, and 2 for a malformed argument. Output files in the temporary
// folder are reused between runs, so each result has to be read before the next run replaces it.
class SkinView : public SkinFixture {
protected:
    // A failed ASSERT leaves only this helper, not the calling test, so a test that goes on after
    // the call would run without a picture.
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
        // This run writes over skinc's messages, which were needed only if the assertion above
        // failed.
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

// The surface doubles with the density, from 160x120 to 320x240, so the doubled layout keeps its
// proportions.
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
    // The three refused runs share this path, so one check covers them all; it has to come before
    // the run that succeeds and creates the file.
    EXPECT_FALSE(std::filesystem::exists(out));
    // The same skin with good arguments is accepted, which shows that each refusal came from the
    // one argument changed.
    EXPECT_EQ(run_command(shell_quoted(skinview) + " " + shell_quoted(skin) + " A 10x10 96 " + shell_quoted(out) + quiet), 0);
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(SkinView, FillsANodeAsAScreenWould)
{
    // A text that grows with what is written into it, a picture node that takes the size of the
    // holder it is given, and a switcher showing its second child.
    write_bmp("small", 4, 4);
    // The two sizes differ so that the size printed for a node tells which picture it holds.
    write_bmp("large", 12, 6);
    std::string skin = compile("<skin><node name=\"A\">"
                               "<text id=\"label\" text=\"x\" font=\"10 0 0 0 DejaVu Sans\" grow=\"1\" anchor_x=\"MIN_SIDE\" anchor_y=\"MIN_SIDE\"/>"
                               "<image id=\"shown\" src=\"small\" grow=\"1\" anchor_x=\"MIN_SIDE\" anchor_y=\"MIN_SIDE\"/>"
                               "<image id=\"holder\" src=\"large\" anchor_x=\"MIN_SIDE_NO_SIZE\" anchor_y=\"MIN_SIDE_NO_SIZE\"/>"
                               "<multinode id=\"switch\"><node id=\"off\"/><node id=\"on\"/></multinode>"
                               "</node></skin>");
    std::string skinview = shell_quoted(std::string(WEATHER_TOOLS_DIR) + "/skinview");
    std::string out = shell_quoted(m_folders.temp() + "/out.png");
    // Kept unquoted because read_file needs the plain path; the picture's path is used only in
    // commands and is quoted at once.
    std::string tree = m_folders.temp() + "/tree.txt";
    // The options reach the shell unquoted so that it splits them into words; a value with spaces
    // needs its own quotes, as the label's text has below.
    auto view = [&](const std::string& options) {
        return run_command(skinview + " --tree " + options + " " + shell_quoted(skin) + " A 100x50 96 " + out + " >" + shell_quoted(tree)
            + " 2>/dev/null");
    };
    ASSERT_EQ(view(""), 0);
    std::string plain = TestFolders::read_file(tree);
    EXPECT_NE(plain.find("{shown} 0,0 4x4"), std::string::npos) << plain;
    EXPECT_NE(plain.find("{on} 0,0 100x50 hidden"), std::string::npos) << plain;

    // Children count from 0, so switch=1 shows "on", and switch=2 below is past the end of the
    // two.
    ASSERT_EQ(view("--text 'label=a much longer text' --picture shown=holder --select switch=1 --hide holder"), 0);
    std::string filled = TestFolders::read_file(tree);
    // 12x6 is the size of "large": the picture is taken from the holder even though the same
    // command hides the holder.
    EXPECT_NE(filled.find("{shown} 0,0 12x6"), std::string::npos) << filled;
    EXPECT_NE(filled.find("{off} 0,0 100x50 hidden"), std::string::npos) << filled;
    EXPECT_EQ(filled.find("{on} 0,0 100x50 hidden"), std::string::npos) << filled;
    // The label stands before "shown" in the skin, so its new size shows up in the part of the
    // tree printed ahead of that node.
    EXPECT_NE(plain.substr(0, plain.find("{shown}")), filled.substr(0, filled.find("{shown}"))) << "the label did not grow";
    EXPECT_NE(filled.find("{holder} 0,0 0x0 hidden"), std::string::npos) << filled;

    // Ids that are not there, and assignments without an id, are refused.
    EXPECT_EQ(view("--picture shown=missing"), 1);
    // The label exists but is a text, not a picture; likewise it is no switcher for --select
    // below.
    EXPECT_EQ(view("--picture label=holder"), 1);
    EXPECT_EQ(view("--select switch=2"), 1);
    EXPECT_EQ(view("--select label=0"), 1);
    EXPECT_EQ(view("--hide missing"), 1);
    EXPECT_EQ(view("--text =x"), 2);
    // Here the id is present but the "=" is missing, which is malformed too and gives 2 rather
    // than 1.
    EXPECT_EQ(view("--text label"), 2);
}

// A refused skin gets one line that says why, or names the log file that does.
TEST_F(SkinView, ARefusedSkinIsExplainedInTheLineOrInTheLogItNames)
{
    std::string skinview = std::string(WEATHER_TOOLS_DIR) + "/skinview";
    std::string out = m_folders.temp() + "/out.png";
    std::string messages = m_folders.temp() + "/messages.txt";
    std::string log = m_folders.temp() + "/skinview.txt";
    // Each run truncates the messages file, so the exact comparisons below see one run's output
    // and would fail on any extra line.
    auto view = [&](const std::string& skin) {
        return run_command(shell_quoted(skinview) + " " + shell_quoted(skin) + " A 10x10 96 " + shell_quoted(out) + " 2>" + shell_quoted(messages));
    };

    std::string missing = m_folders.temp() + "/none.skin";
    EXPECT_EQ(view(missing), 1);
    EXPECT_EQ(TestFolders::read_file(messages), missing + ": cannot be opened: No such file or directory\n");

    std::string garbage = m_folders.temp() + "/garbage.skin";
    TestFolders::write_file(garbage, "not a skin at all\n");
    EXPECT_EQ(view(garbage), 1);
    EXPECT_EQ(TestFolders::read_file(messages), garbage + ": not a compiled skin (skinc makes one from a skin source)\n");

    // A skin cut short keeps its header: the loader logs what is wrong with it.
    std::string damaged = m_folders.temp() + "/damaged.skin";
    TestFolders::write_file(damaged, TestFolders::read_file(compile("<skin><node name=\"A\"/></skin>")).substr(0, 100));
    EXPECT_EQ(view(damaged), 1);
    // Checked while the log is still off, when the line has to tell how to turn it on; once the
    // value below is set, the wording changes.
    EXPECT_EQ(TestFolders::read_file(messages), damaged
            + ": not a skin that loads; with the log on (" + std::string(WEATHER_TOOLS_DIR)
            + "/reg set 'HKEY_CURRENT_USER\\Software\\ORLEK' Log dword 1) " + log + " says why\n");
    // skinview is a separate process, so the setting has to reach it through the registry rather
    // than through a variable of this test.
    reg_set_dword(MAKER_KEY, u"Log", 1);
    EXPECT_EQ(view(damaged), 1);
    EXPECT_EQ(TestFolders::read_file(messages), damaged + ": not a skin that loads; the log " + log + " says why\n");
    // Only the start of the entry is matched, leaving the loader free to word the damage itself
    // and to log other lines.
    EXPECT_NE(TestFolders::read_utf16_file(log).find("Error: skin [" + damaged + "] is damaged: "), std::string::npos)
        << TestFolders::read_utf16_file(log);
}
