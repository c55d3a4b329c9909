// skinwindow, headless: a compiled skin's node shown in the real window looks exactly like
// skinview's picture of it.

#include "render/Png.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellCommand, QuotedWordsReachTheProgramUnchanged)
{
    TestFolders folders;
    // The space and the apostrophe in the file name put the quoting of the redirection target to
    // the test as well.
    std::string output = folders.temp() + "/it's here";
    // Covers what a shell would otherwise act on: word splitting, quotes, variables, command
    // substitution, backslashes and wildcards. printf %s adds no line feed, so the file must equal
    // the text exactly.
    for (const std::string text : { "plain", "two words", "it's", "'", "''", "$HOME `id` \\ \"x\" *", "" }) {
        ASSERT_EQ(run_command("printf %s " + shell_quoted(text) + " >" + shell_quoted(output)), 0) << text;
        EXPECT_EQ(TestFolders::read_file(output), text);
    }
    EXPECT_EQ(run_command("exit 3"), 3);
    // $$ is the shell's own process number, so the shell kills itself and leaves no exit code to
    // return.
    EXPECT_EQ(run_command("kill -9 $$"), -1) << "a signal is no exit code";
}

TEST(SkinWindow, ShowsTheNodeAsSkinviewDrawsIt)
{
    TestFolders folders;
    std::string tools = WEATHER_TOOLS_DIR;
    std::string skin = folders.temp() + "/golden.skin";
    std::string messages = folders.temp() + "/messages.txt";
    // Errors go to a file whose text is added to the failure message; otherwise a failed compile
    // would show only its exit code.
    ASSERT_EQ(run_command(shell_quoted(tools + "/skinc") + " " + shell_quoted(std::string(WEATHER_TEST_DATA) + "/skin/golden.xml") + " "
                  + shell_quoted(skin) + " 2>" + shell_quoted(messages)),
        0)
        << TestFolders::read_file(messages);
    std::string viewed = folders.temp() + "/viewed.png";
    std::string shown = folders.temp() + "/shown.png";
    ASSERT_EQ(run_command(shell_quoted(tools + "/skinview") + " " + shell_quoted(skin) + " Golden 240x320 96 " + shell_quoted(viewed)), 0);
    // Same skin, node, size and last number as for skinview above, so any difference comes from
    // the way through the window. The dummy driver is set for this one command only.
    ASSERT_EQ(run_command("SDL_VIDEODRIVER=dummy " + shell_quoted(tools + "/skinwindow") + " --frames 3 --screenshot " + shell_quoted(shown)
                  + " " + shell_quoted(skin) + " Golden 240x320 96 2>" + shell_quoted(messages)),
        0)
        << TestFolders::read_file(messages);

    auto expected = read_png_565(viewed);
    auto got = read_png_565(shown);
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(got, nullptr);
    // The loop below takes its bounds from one picture and reads both, so the sizes must agree
    // before it starts.
    ASSERT_EQ(got->size(), expected->size());
    int differing = 0;
    for (int y = 0; y < got->height(); ++y) {
        for (int x = 0; x < got->width(); ++x) {
            // The count goes up only for pixels that differ, because && stops before it otherwise.
            // The first five are reported one by one: with 12 wrong pixels there are five
            // messages, and the check after the loop gives the total.
            if (got->at(x, y) != expected->at(x, y) && differing++ < 5)
                ADD_FAILURE() << x << "," << y << ": " << got->at(x, y) << " instead of " << expected->at(x, y);
        }
    }
    EXPECT_EQ(differing, 0);

    // Exit code 2 stands for arguments that make no sense, here a size without its height; the
    // next command has a well-formed size but names a node the skin lacks, and that gives 1.
    EXPECT_EQ(run_command(shell_quoted(tools + "/skinwindow") + " " + shell_quoted(skin) + " Golden 240 96 2>/dev/null"), 2);
    EXPECT_EQ(run_command("SDL_VIDEODRIVER=dummy " + shell_quoted(tools + "/skinwindow") + " --frames 1 " + shell_quoted(skin)
                  + " NoSuchNode 240x320 96 2>/dev/null"),
        1);

    // The language and the skin are read while the window opens; what could not be read is
    // still told, once the window is there, and nothing is shown.
    const std::string missing = folders.temp() + "/missing";
    // Each case breaks one input. The first keeps the good skin, so only the language file can
    // fail; the last file exists but is the XML source instead of the compiled form.
    struct Case {
        std::string options;
        std::string skin;
        std::string told;
    } cases[] = {
        { "--language " + shell_quoted(missing + ".lng"), skin, missing + ".lng: cannot be read" },
        { "", missing + ".skin", missing + ".skin: cannot be opened" },
        { "", std::string(WEATHER_TEST_DATA) + "/skin/golden.xml", "not a compiled skin" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        // The options go in unquoted because they hold a flag together with a value that is quoted
        // already; quoting them here would make one word of both.
        EXPECT_EQ(run_command("SDL_VIDEODRIVER=dummy " + shell_quoted(tools + "/skinwindow") + " --frames 1 " + c.options + " "
                      + shell_quoted(c.skin) + " Golden 240x320 96 2>" + shell_quoted(messages)),
            1);
        EXPECT_NE(TestFolders::read_file(messages).find(c.told), std::string::npos) << TestFolders::read_file(messages);
    }
}

// The main screen and the city list hold the program's own node types (the page strip, the
// reorderable list): both tools build them, so a skin author sees every screen of the shipped skin.
TEST(SkinWindow, ShowsTheShippedScreensWithTheProgramsOwnNodeTypes)
{
    TestFolders folders;
    const std::string tools = WEATHER_TOOLS_DIR;
    const std::string app = WEATHER_APP_DIR;
    // Already quoted, unlike the skin paths in the other tests, so the commands below put it in as
    // it is.
    const std::string skin = shell_quoted(app + "/skins/bin/default.skin");
    const std::string messages = folders.temp() + "/messages.txt";
    for (const char* screen : { "FormMain", "FormItems" }) {
        SCOPED_TRACE(screen);
        const std::string viewed = folders.temp() + "/" + screen + "_viewed.png";
        const std::string shown = folders.temp() + "/" + screen + "_shown.png";
        // The tree goes to standard output. "2>&1" has to follow the ">" for errors to reach the
        // same file.
        ASSERT_EQ(run_command(shell_quoted(tools + "/skinview") + " --tree " + skin + " " + screen + " 240x320 96 " + shell_quoted(viewed)
                      + " >" + shell_quoted(messages) + " 2>&1"),
            0)
            << TestFolders::read_file(messages);
        // Read before the next command, which overwrites the same file. The screen's root must
        // start at 0,0 and fill the 240x320 asked for.
        EXPECT_NE(TestFolders::read_file(messages).find(std::string("{") + screen + "} 0,0 240x320"), std::string::npos)
            << TestFolders::read_file(messages);
        ASSERT_EQ(run_command("SDL_VIDEODRIVER=dummy " + shell_quoted(tools + "/skinwindow") + " --frames 3 --screenshot " + shell_quoted(shown)
                      + " " + skin + " " + screen + " 240x320 96 2>" + shell_quoted(messages)),
            0)
            << TestFolders::read_file(messages);
        auto expected = read_png_565(viewed);
        auto got = read_png_565(shown);
        ASSERT_NE(expected, nullptr);
        ASSERT_NE(got, nullptr);
        // Only the sizes are compared here; equal pixels are checked with the golden skin above.
        EXPECT_EQ(got->size(), expected->size());
    }
}

TEST(SkinWindow, PlaysTheNodesShowAnimationAsTheScreenTransition)
{
    TestFolders folders;
    std::string tools = WEATHER_TOOLS_DIR;
    std::string source = folders.temp() + "/slide.xml";
    // The node is one plain colour from edge to edge, so the number of pixels in that colour tells
    // how far the slide has come.
    TestFolders::write_file(source,
        "<skin><node name=\"Slide\" id=\"root\" visibility_animation=\"right\">"
        "<color id=\"fill\" color=\"#2080C0\"/></node></skin>");
    std::string skin = folders.temp() + "/slide.skin";
    std::string messages = folders.temp() + "/messages.txt";
    ASSERT_EQ(run_command(shell_quoted(tools + "/skinc") + " " + shell_quoted(source) + " " + shell_quoted(skin) + " 2>"
                  + shell_quoted(messages)),
        0)
        << TestFolders::read_file(messages);
    // Runs the window for that many frames and returns its last picture. The frame count is part
    // of the file name, so the early picture is not overwritten. The check inside is an EXPECT
    // because ASSERT cannot be used in a function that returns a value; the null checks below
    // catch a missing picture.
    auto show = [&](int frames) {
        std::string shown = folders.temp() + "/frame" + std::to_string(frames) + ".png";
        EXPECT_EQ(run_command("SDL_VIDEODRIVER=dummy " + shell_quoted(tools + "/skinwindow") + " --frames "
                      + std::to_string(frames) + " --screenshot " + shell_quoted(shown) + " " + shell_quoted(skin)
                      + " Slide 120x160 96 2>" + shell_quoted(messages)),
            0)
            << TestFolders::read_file(messages);
        return read_png_565(shown);
    };
    // Each comparison adds 1 or 0.
    auto count = [](const PixelBuffer& picture, Pixel pixel) {
        int n = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                n += picture.at(x, y) == pixel;
        }
        return n;
    };
    // #2080C0 in 5-6-5 bits: red 0x20 >> 3 = 4, green 0x80 >> 2 = 32, blue 0xC0 >> 3 = 24, and 4
    // << 11 | 32 << 5 | 24 = 0x2418.
    const Pixel blue = 0x2418;
    // Three frames must end inside the transition and a hundred after it; a change to the
    // animation's length or the frame step can upset either.
    auto early = show(3);
    auto late = show(100);
    ASSERT_NE(early, nullptr);
    ASSERT_NE(late, nullptr);
    int all = 120 * 160;
    EXPECT_GT(count(*early, blue), 0) << "the new screen slides in";
    EXPECT_LT(count(*early, blue), all) << "and is not all there yet";
    EXPECT_EQ(count(*late, blue), all);
}

}
