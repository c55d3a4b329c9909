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

// The write comes first because it would set the file's time back to now. Access and modification
// time then both move into the past, so an age of 660 gives a file last touched eleven minutes
// ago.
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
    // The two ages used here bracket the limit: a file 60 seconds old must stay and one 660
    // seconds old must go, so the sweep's limit has to lie between them.
    const time_t eleven_minutes = 11 * 60;
    make_file(downloads + "/._ABCD0001.xml.Qx81Lm.orlek-tmp", eleven_minutes);   // stale, of the kind: goes
    make_file(downloads + "/._WXYZ0002.xml.a0b1c2.orlek-tmp", eleven_minutes);   // another code's: goes too
    make_file(downloads + "/._ABCD0003.xml.Zz9Yy8.orlek-tmp", 60);               // a writer may still run
    make_file(downloads + "/.HKEY_CURRENT_USER.reg.k3j4h5.orlek-tmp", eleven_minutes); // another kind
    make_file(downloads + "/._ABCD0004.xml", eleven_minutes);                    // not a temporary name
    make_file(downloads + "/notes.xml.abcdef.orlek-tmp", eleven_minutes);        // no leading dot
    make_file(downloads + "/.notes.xml.abc.orlek-tmp", eleven_minutes);          // not six characters
    // The link's name fits the pattern in full and its target exists, yet both must survive.
    fs::create_symlink(downloads + "/notes.xml.abcdef.orlek-tmp", downloads + "/._LINK0005.xml.qwerty.orlek-tmp");

    ASSERT_TRUE(platform::replace_file(downloads + "/_ABCD0001.xml", "<Main/>", 0644));
    // Eight entries were made, two are swept and the new file is added, which leaves seven.
    // names_in() sorts them because directory_iterator promises no order.
    EXPECT_EQ(names_in(downloads),
        (std::vector<std::string> { ".HKEY_CURRENT_USER.reg.k3j4h5.orlek-tmp", "._ABCD0003.xml.Zz9Yy8.orlek-tmp", "._ABCD0004.xml",
            "._LINK0005.xml.qwerty.orlek-tmp", ".notes.xml.abc.orlek-tmp", "_ABCD0001.xml", "notes.xml.abcdef.orlek-tmp" }));

    // The registry's kind is swept by the first registry write.
    ASSERT_TRUE(platform::replace_file(downloads + "/HKEY_LOCAL_MACHINE.reg", "REGEDIT4\n", 0600));
    EXPECT_FALSE(fs::exists(downloads + "/.HKEY_CURRENT_USER.reg.k3j4h5.orlek-tmp"));
}

TEST(ReplaceFile, AUsersOwnHiddenFileOfTheSameShapeIsLeftAlone)
{
    TestFolders folders;
    std::string app = folders.root() + "/own";
    fs::create_directories(app);
    const time_t a_day = 24 * 3600;
    // ".settings.xml.backup" looks like "." + name + "." + six characters, and is the user's.
    make_file(app + "/.settings.xml.backup", a_day);
    // Both hidden files are a day old and have six characters after the name, so only the
    // ".orlek-tmp" ending tells them apart. Dropping that ending from the pattern would delete the
    // user's backup.
    make_file(app + "/.settings.xml.Ab12Cd.orlek-tmp", a_day);

    ASSERT_TRUE(platform::replace_file(app + "/settings.xml", "<Locations/>", 0644));
    EXPECT_EQ(names_in(app), (std::vector<std::string> { ".settings.xml.backup", "settings.xml" }));
    EXPECT_EQ(TestFolders::read_file(app + "/.settings.xml.backup"), "left by a killed writer");
}

}
