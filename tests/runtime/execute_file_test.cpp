/*
 * Checks what execute_file hands to the desktop's opener and what it returns, by running it
 * against a shell script that stands in for xdg-open. FakeOpener puts the script first in PATH and
 * restores PATH when destroyed. The script runs as a separate process and reports back through a
 * record file under the test's root folder, which arguments() polls for. Each test sets up
 * TestFolders before the opener, because the script and record live in its root.
 */
#include "runtime/Log.h"
#include "runtime/ExecuteFile.h"
#include "runtime/Registry.h"
#include "tests/support/TestFolders.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A stand-in for the desktop's xdg-open, first in PATH, that records what it was given.
class FakeOpener {
public:
    explicit FakeOpener(const TestFolders& folders)
        : m_record(folders.root() + "/opened")
    {
        std::string bin = folders.root() + "/bin";
        fs::create_directories(bin);
        // Each argument is printed in its own brackets, so an address split in two would show as
        // two pairs. The text goes to a .part file and is then renamed, so arguments() can't see
        // the record half written.
        TestFolders::write_file(bin + "/xdg-open",
            "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" + m_record + ".part\"\nmv \"" + m_record
                + ".part\" \"" + m_record + "\"\n");
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        m_saved_path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (bin + ":" + m_saved_path).c_str(), 1);
    }
    ~FakeOpener() { setenv("PATH", m_saved_path.c_str(), 1); }

    // What the opener was given, once it ran; empty after a few seconds without a run.
    std::string arguments() const
    {
        // At most 500 waits of 10 ms, about five seconds.
        for (int i = 0; i < 500 && !fs::exists(m_record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return TestFolders::read_file(m_record);
    }
    bool ran() const { return fs::exists(m_record); }

private:
    std::string m_record;
    std::string m_saved_path;
};

}

TEST(ExecuteFile, TheBrowserGetsTheAddressAsOneArgument)
{
    TestFolders folders;
    FakeOpener opener(folders);
    reg_set_dword(MAKER_KEY, u"Log", 1);
    const String address = u"http://example.com/get?a=1&b=$(id) 'x'";
    EXPECT_TRUE(execute_file(u"iexplore.exe", address));
    EXPECT_EQ(opener.arguments(), "[http://example.com/get?a=1&b=$(id) 'x']");
    // The log file is compared whole, so pending text must be flushed before it is read.
    get_log().flush();
    std::string log = TestFolders::read_file(folders.temp() + "/Weather.txt");
    String expected = u"\uFEFFexecute_file(iexplore.exe} {" + address + u")\n";
    std::string bytes;
    // The log is UTF-16 with the low byte first: the leading U+FEFF becomes FF FE.
    for (char16_t unit : expected) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    EXPECT_EQ(log, bytes);
}

TEST(ExecuteFile, OnlyWebAddressesGoToTheBrowser)
{
    TestFolders folders;
    FakeOpener opener(folders);
    EXPECT_FALSE(execute_file(u"iexplore.exe", u"--help"));
    EXPECT_FALSE(execute_file(u"iexplore.exe", u"/etc/passwd"));
    EXPECT_FALSE(execute_file(u"iexplore.exe", u"file:///etc/passwd"));
    EXPECT_FALSE(execute_file(u"iexplore.exe", u""));
    EXPECT_TRUE(execute_file(u"IEXPLORE.EXE", u"HTTPS://example.com"));
    EXPECT_EQ(opener.arguments(), "[HTTPS://example.com]");
}

TEST(ExecuteFile, AnyOtherFileIsOpenedByTheDesktop)
{
    TestFolders folders;
    FakeOpener opener(folders);
    EXPECT_TRUE(execute_file(u"%app_path%\\readme.txt", u""));
    // %app_path% has become the app folder and the backslash a slash.
    EXPECT_EQ(opener.arguments(), "[" + folders.app() + "/readme.txt]");
}

TEST(ExecuteFile, NoOpenerMeansFailure)
{
    TestFolders folders;
    std::string saved = getenv("PATH") ? getenv("PATH") : "";
    // PATH is replaced here, not extended, so an xdg-open installed on the machine isn't found
    // through it either.
    setenv("PATH", (folders.root() + "/empty").c_str(), 1);
    EXPECT_FALSE(execute_file(u"iexplore.exe", u"http://example.com"));
    setenv("PATH", saved.c_str(), 1);
}
