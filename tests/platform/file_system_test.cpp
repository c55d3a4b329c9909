// The whole-file replace cleaning up after writers that were killed midway.

#include "platform/FileSystem.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace {

void make_file(const std::string& path, time_t age_seconds)
{
    TestFolders::write_file(path, "left by a killed writer");
    time_t when = time(nullptr) - age_seconds;
    utimbuf times { when, when };
    utime(path.c_str(), &times);
}

std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplaceFile, TheNextWriterRemovesStaleTemporariesOfItsKind)
{
    TestFolders folders;
    std::string downloads = folders.root() + "/stale";
    fs::create_directories(downloads);
    const time_t eleven_minutes = 11 * 60;
    make_file(downloads + "/._ABCD0001.xml.Qx81Lm", eleven_minutes);   // stale, of the kind: goes
    make_file(downloads + "/._WXYZ0002.xml.a0b1c2", eleven_minutes);   // another code's: goes too
    make_file(downloads + "/._ABCD0003.xml.Zz9Yy8", 60);               // a writer may still run
    make_file(downloads + "/.HKEY_CURRENT_USER.reg.k3j4h5", eleven_minutes); // another kind
    make_file(downloads + "/._ABCD0004.xml", eleven_minutes);          // not a temporary name
    make_file(downloads + "/notes.xml.abcdef", eleven_minutes);        // no leading dot
    fs::create_symlink(downloads + "/notes.xml.abcdef", downloads + "/._LINK0005.xml.qwerty");

    ASSERT_TRUE(platform::replace_file(downloads + "/_ABCD0001.xml", "<Main/>", 0644));
    EXPECT_EQ(names_in(downloads), (std::vector<std::string> { ".HKEY_CURRENT_USER.reg.k3j4h5", "._ABCD0003.xml.Zz9Yy8",
                                       "._ABCD0004.xml", "._LINK0005.xml.qwerty", "_ABCD0001.xml", "notes.xml.abcdef" }));

    // The registry's kind is swept by the first registry write.
    ASSERT_TRUE(platform::replace_file(downloads + "/HKEY_LOCAL_MACHINE.reg", "REGEDIT4\n", 0600));
    EXPECT_FALSE(fs::exists(downloads + "/.HKEY_CURRENT_USER.reg.k3j4h5"));
}

}
