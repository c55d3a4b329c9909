// Every program's command line as a newcomer tries it: --help on standard output with exit
// code 0, --version, and a wrong word answered with one line on standard error and exit 2.

#include "tests/support/ChildProcess.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

extern char** environ;

namespace {

struct Program {
    const char* name;
    std::string path;
};

std::vector<Program> programs()
{
    std::string app = WEATHER_APP_DIR;
    std::string tools = WEATHER_TOOLS_DIR;
    return {
        { "Nimbor", app + "/Nimbor" },
        { "feedgate", app + "/feedgate" },
        { "skinc", tools + "/skinc" },
        { "skinview", tools + "/skinview" },
        { "skinwindow", tools + "/skinwindow" },
        { "bmp565", tools + "/bmp565" },
        { "reg", tools + "/reg" },
        { "request", tools + "/request" },
    };
}

struct Ran {
    int exit_code;
    std::string output;
    std::string error;
};

Ran run(const std::string& program, const std::vector<std::string>& arguments)
{
    ChildProcess child(program, arguments, {}, ChildProcess::Output::Captured);
    EXPECT_TRUE(child.started()) << program;
    if (!child.started())
        return { -1, "", "" };
    // Nothing here may wait for input or a queue: a second is plenty.
    EXPECT_TRUE(child.wait(std::chrono::seconds(10))) << program << " did not end";
    int code = child.finish();
    return { code, child.output(), child.error() };
}

size_t lines(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// --help on standard output with exit code 0, --version as the name and the project's
// version, and a wrong word as one line on standard error that names it, with exit code 2.
TEST(CommandLine, EveryProgramAnswersHelpVersionAndAWrongWord)
{
    TestFolders folders;
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        std::string name = program.name;
        Ran help = run(program.path, { "--help" });
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_EQ(help.error, "");
        EXPECT_GT(lines(help.output), 3u) << help.output;
        EXPECT_NE(help.output.find(name + " "), std::string::npos) << help.output;

        Ran version = run(program.path, { "--version" });
        EXPECT_EQ(version.exit_code, 0);
        EXPECT_EQ(version.output, name + " " + WEATHER_VERSION + "\n");

        Ran wrong = run(program.path, { "--no-such-option" });
        EXPECT_EQ(wrong.exit_code, 2);
        EXPECT_EQ(wrong.output, "");
        EXPECT_EQ(lines(wrong.error), 1u) << wrong.error;
        EXPECT_EQ(wrong.error.rfind(name + ": ", 0), 0u) << wrong.error;
        EXPECT_NE(wrong.error.find("--no-such-option"), std::string::npos) << wrong.error;
    }
}

// Each viewer names the word that is wrong.
TEST(CommandLine, TheSkinViewersSayWhichArgumentIsWrong)
{
    std::string skinview = std::string(WEATHER_TOOLS_DIR) + "/skinview";
    std::string skinwindow = std::string(WEATHER_TOOLS_DIR) + "/skinwindow";
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string told;
    } cases[] = {
        { skinview, { "a.skin", "Node", "480by640", "192", "out.png" }, "not '480by640'" },
        { skinview, { "a.skin", "Node", "480x640", "many", "out.png" }, "the DPI wants a whole number" },
        { skinview, { "a.skin", "Node", "480x640", "192" }, "wants 5 words" },
        { skinview, { "--background", "red", "a.skin", "Node", "480x640", "192", "out.png" }, "#RRGGBB, not 'red'" },
        { skinview, { "a.skin", "--language" }, "--language needs a value" },
        { skinwindow, { "a.skin", "Node", "0x640", "192" }, "not '0x640'" },
        { skinwindow, { "--frames", "0", "a.skin", "Node", "480x640", "192" }, "--frames wants a whole number above 0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        Ran wrong = run(c.program, c.arguments);
        EXPECT_EQ(wrong.exit_code, 2);
        EXPECT_EQ(lines(wrong.error), 1u) << wrong.error;
        EXPECT_NE(wrong.error.find(c.told), std::string::npos) << wrong.error;
    }
}

// Without a display SDL would open its window on a driver that draws nowhere and wait there
// for ever. Nor does a driver for a display nobody named speak first: libwayland, tried without
// WAYLAND_DISPLAY and XDG_RUNTIME_DIR, prints its own complaint before the program's line.
TEST(CommandLine, AWindowWithoutADisplaySaysSoAndEnds)
{
    TestFolders folders;
    std::string skin = folders.root() + "/golden.skin";
    ASSERT_EQ(run(std::string(WEATHER_TOOLS_DIR) + "/skinc", { std::string(WEATHER_TEST_DATA) + "/skin/golden.xml", skin }).exit_code, 0);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0 && text.rfind("SDL_VIDEODRIVER=", 0) != 0
            && text.rfind("XDG_RUNTIME_DIR=", 0) != 0)
            environment.push_back(text);
    }
    for (const std::string& display : { std::string(), std::string("DISPLAY=:0.no-such-display") }) {
        SCOPED_TRACE(display);
        std::vector<std::string> with = environment;
        if (!display.empty())
            with.push_back(display);
        ChildProcess window(std::string(WEATHER_TOOLS_DIR) + "/skinview", { "--window", skin, "Golden", "240x320", "96" }, with,
            ChildProcess::Output::Captured);
        ASSERT_TRUE(window.started());
        ASSERT_TRUE(window.wait(std::chrono::seconds(10))) << "it waits for a window nobody sees";
        EXPECT_EQ(window.finish(), 2);
        EXPECT_NE(window.error().find("skinwindow: no display ("), std::string::npos) << window.error();
        EXPECT_EQ(window.error().find("XDG_RUNTIME_DIR"), std::string::npos) << window.error();
    }
}

}
