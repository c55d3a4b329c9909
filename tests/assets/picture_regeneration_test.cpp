// The committed pictures of the skins are what tools/skinart/make-pictures.sh makes from the
// pinned icon set: a fresh run writes the same files, byte for byte. The run needs rsvg-convert
// of the version the pictures were made with and the icon set (npm ci in tools/skinart); where
// either is missing the test is skipped, since the build itself only copies the pictures.

#include "tests/support/ShellCommand.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

// The renderer the committed pictures were made with (assets/skins/ATTRIBUTION.md).
const std::string pinned_renderer = "rsvg-convert version 2.54.7";

std::set<std::string> files_below(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.insert(std::filesystem::relative(entry.path(), folder).string());
    }
    return files;
}

}

TEST(PictureRegeneration, TheScriptMakesTheCommittedPicturesAgain)
{
    const std::string source = WEATHER_SOURCE_DIR;
    const std::string script = source + "/tools/skinart/make-pictures.sh";
    const std::string committed = source + "/assets/skins/pictures";
    if (!std::filesystem::exists(source + "/tools/skinart/node_modules/@bybas/weather-icons/production"))
        GTEST_SKIP() << "the icon set is not installed (npm ci in tools/skinart)";
    TestFolders folders;
    const std::string version = folders.temp() + "/version.txt";
    if (run_command("rsvg-convert --version >" + shell_quoted(version) + " 2>/dev/null") != 0)
        GTEST_SKIP() << "rsvg-convert is not installed";
    if (TestFolders::read_file(version).find(pinned_renderer) == std::string::npos)
        GTEST_SKIP() << "the pictures were made with " << pinned_renderer << ", not " << TestFolders::read_file(version);

    const std::string fresh = folders.temp() + "/pictures";
    const std::string messages = folders.temp() + "/messages.txt";
    ASSERT_EQ(run_command(shell_quoted(script) + " " + shell_quoted(std::string(WEATHER_TOOLS_DIR) + "/bmp565") + " "
                  + shell_quoted(fresh) + " >" + shell_quoted(messages) + " 2>&1"),
        0)
        << TestFolders::read_file(messages);

    std::set<std::string> made = files_below(fresh);
    ASSERT_EQ(made, files_below(committed));
    for (const std::string& file : made)
        EXPECT_EQ(TestFolders::read_file(fresh + "/" + file), TestFolders::read_file(committed + "/" + file)) << file;
}
