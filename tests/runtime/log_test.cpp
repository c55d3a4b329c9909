/*
 * Checks the program's log by reading back the bytes of its file, which lies in the temp folder
 * and is named after the program. The Log value under MAKER_KEY switches it, and a change counts
 * from the next log statement on: going from off to on empties the file and starts it with the
 * byte-order mark. What would end the process runs in a child, either through EXPECT_EXIT or as a
 * copy of this test program. Two tests write from four threads at once and look for torn or mixed
 * lines.
 */
#include "runtime/Log.h"
#include "runtime/Paths.h"
#include "runtime/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFolders.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Returns the raw bytes with the mark, to be compared with utf16_file, which adds the same mark.
std::string log_file(const TestFolders& folders, const char* program = "Weather")
{
    return TestFolders::read_file(folders.temp() + "/" + program + ".txt");
}

// Started with ORLEK_LOG_CHILD set, this test program becomes a child process for the tests
// below instead of running tests: it asks for its own path (which may be too long) and logs.
const bool s_child = [] {
    // This initializer runs before main, so a child ends here without reaching the test runner.
    const char* action = getenv("ORLEK_LOG_CHILD");
    if (!action)
        return false;
    if (std::string(action) == "app-path") {
        get_log() << u"app path " << get_app_path() << u"\n";
        // _exit runs no destructors, so the line has to be in the file by the end of its
        // statement. Code 3 tells the parent that get_app_path returned; fatal_error would have
        // ended the child with 0.
        _exit(3);
    }
    _exit(99);
}();

}

// The steps leave the value missing, then set it to the number 0, then to the text "1", which is
// no number and so does not count as on. The file must not even be created.
TEST(Log, OffWhileLogIsMissingZeroOrNotADword)
{
    TestFolders folders;
    for (int step = 0; step < 3; ++step) {
        if (step == 1)
            reg_set_dword(MAKER_KEY, u"Log", 0);
        if (step == 2)
            reg_set_string(MAKER_KEY, u"Log", u"1");
        get_log() << u"nowhere\n";
        EXPECT_FALSE(log_enabled());
        EXPECT_FALSE(fs::exists(folders.temp() + "/Weather.txt"));
    }
}

TEST(Log, SwitchingOnEmptiesTheFileAndStartsItWithTheByteOrderMark)
{
    TestFolders folders;
    TestFolders::write_file(folders.temp() + "/Weather.txt", "left over from an earlier run");
    get_log() << u"before\n";
    // Logging while off leaves an old file alone; it is emptied by switching on.
    EXPECT_EQ(log_file(folders), "left over from an earlier run");

    reg_set_dword(MAKER_KEY, u"Log", 1);
    get_log() << u"first " << 1 << u"\n";
    EXPECT_TRUE(log_enabled());
    EXPECT_EQ(log_file(folders), TestFolders::utf16_file(u"first 1\n"));

    reg_set_dword(MAKER_KEY, u"Log", 0);
    get_log() << u"while off\n";
    EXPECT_FALSE(log_enabled());
    EXPECT_EQ(log_file(folders), TestFolders::utf16_file(u"first 1\n"));

    // Any value but 0 is on, and switching on again begins a new file.
    reg_set_dword(MAKER_KEY, u"Log", 7);
    get_log() << u"second\n";
    // The value went 1, 0, 7. The 0 in between makes the 7 a fresh start, so "first 1" is gone.
    EXPECT_EQ(log_file(folders), TestFolders::utf16_file(u"second\n"));
}

TEST(Log, InsertionsAndNumberForms)
{
    TestFolders folders("Nimbor");
    reg_set_dword(MAKER_KEY, u"Log", 1);
    // Each null pointer has its own type, so both the wide and the narrow insertion are tried;
    // neither may add anything.
    const char16_t* null_text = nullptr;
    const char* null_narrow = nullptr;
    get_log() << u"a" << "b\xE9" << String(u"\u0416") << StringView(u"d") << null_text << null_narrow << u"|"
              << 0 << u" " << -5 << u" " << INT32_MIN << u" " << INT32_MAX << u"|"
              << 12.5 << u" " << -0.25 << u" " << 1e20 << u" " << 2.0000004 << u"\n";
    get_log().flush();
    // The byte E9 becomes U+00E9. Floating-point numbers get six decimals and no exponent, so
    // 2.0000004 ends as 2.000000 and 1e20 is written out in full.
    EXPECT_EQ(log_file(folders, "Nimbor"),
        TestFolders::utf16_file(u"ab\u00E9\u0416d|0 -5 -2147483648 2147483647|12.500000 -0.250000 100000000000000000000.000000 2.000000\n"));
}

TEST(Log, LongNarrowTextIsWidenedWhole)
{
    TestFolders folders;
    reg_set_dword(MAKER_KEY, u"Log", 1);
    // Longer than any piece the text may be widened in, with a byte beyond ASCII on either
    // side of a piece's end.
    std::string narrow;
    String wide;
    for (int i = 0; i < 150; ++i) {
        // Puts the byte E9 at 0 and on both sides of each multiple of 64: at 63 and 64, and at 127
        // and 128.
        char byte = i % 64 == 63 || i % 64 == 0 ? '\xE9' : static_cast<char>('a' + i % 26);
        narrow += byte;
        // Where char is signed, widening E9 directly would give U+FFE9, hence the step through
        // unsigned char.
        wide += static_cast<char16_t>(static_cast<unsigned char>(byte));
    }
    get_log() << narrow.c_str() << "\n";
    EXPECT_EQ(log_file(folders), TestFolders::utf16_file(wide + u"\n"));
}

TEST(Log, FatalErrorAsTheFirstLogStatement)
{
    TestFolders folders;
    reg_set_dword(MAKER_KEY, u"Log", 1);
    // The child process shares the temp folder, so its file can be read here afterwards. Nothing
    // was logged before, so fatal_error has to start the log itself.
    EXPECT_EXIT(fatal_error(u"get_app_path()", u"path is more then MAX_PATH long"), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(log_file(folders), TestFolders::utf16_file(u"Gluck: path is more then MAX_PATH long @ get_app_path()\n"));
}

TEST(Log, FatalErrorWhileLoggingIsOffStillEndsTheProcess)
{
    TestFolders folders;
    EXPECT_EXIT(fatal_error(u"Singleton::Singleton()", u"Singleton is already instantiated"), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(folders.temp() + "/Weather.txt"));
}

TEST(Log, ProgramPathLongerThan1023UnitsIsFatal)
{
    TestFolders folders;
    reg_set_dword(MAKER_KEY, u"Log", 1);
    // A real program at a real path too long for the device's buffer.
    std::string folder = folders.root();
    // Each step adds 201 characters. A component of 200 stays within the usual limit for a single
    // name, so only the path as a whole is too long.
    while (folder.size() < 1100)
        folder += "/" + std::string(200, 'd');
    fs::create_directories(folder);
    std::string copy = folder + "/core-child";
    fs::copy_file("/proc/self/exe", copy);
    fs::permissions(copy, fs::perms::owner_all);

    ChildProcess long_path(copy, {}, ChildProcess::environment_with({ "ORLEK_LOG_CHILD=app-path" }));
    ASSERT_TRUE(long_path.started());
    // 0 is the exit code of fatal_error; 3 would mean that the long path had been accepted.
    EXPECT_EQ(long_path.finish(std::chrono::seconds(30)), 0);
    // The log file is named after the program, which cannot be known here: nothing is written.
    EXPECT_FALSE(fs::exists(folders.temp() + "/core-child.txt"));

    // The same program at an ordinary path reports its path and goes on.
    std::string short_copy = folders.app() + "/core-child";
    fs::copy_file("/proc/self/exe", short_copy);
    fs::permissions(short_copy, fs::perms::owner_all);
    ChildProcess short_path(short_copy, {}, ChildProcess::environment_with({ "ORLEK_LOG_CHILD=app-path" }));
    ASSERT_TRUE(short_path.started());
    EXPECT_EQ(short_path.finish(std::chrono::seconds(30)), 3);
    EXPECT_EQ(log_file(folders, "core-child"), TestFolders::utf16_file(u"app path " + from_utf8(short_copy) + u"\n"));
}

TEST(Log, NoUsableTempFolderMeansNoLogButNoFailure)
{
    TestFolders folders;
    reg_set_dword(MAKER_KEY, u"Log", 1);
    setenv("TMPDIR", (folders.root() + "/missing").c_str(), 1);
    get_log() << u"lost\n";
    get_log().flush();
    // Reports the setting, not whether a file could be opened.
    EXPECT_TRUE(log_enabled());
}

TEST(Log, ThreadsWritingWhileLoggingIsSwitchedNeverTearAnInsertion)
{
    TestFolders folders;
    reg_set_dword(MAKER_KEY, u"Log", 1);
    get_log() << u"start\n";
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // Text and newline go in as one insertion, the unit that must stay whole here.
        writers.emplace_back([t] {
            String piece = String(u"[thread ") + static_cast<char16_t>(u'0' + t) + u" writes a whole piece]\n";
            for (int i = 0; i < 300; ++i)
                get_log() << piece;
        });
    }
    // Off and on again while the threads write: each switch retires the stream they may hold.
    for (int i = 0; i < 6; ++i)
        reg_set_dword(MAKER_KEY, u"Log", i % 2);
    for (std::thread& writer : writers)
        writer.join();
    reg_set_dword(MAKER_KEY, u"Log", 1);
    get_log() << u"end\n";
    get_log().flush();

    std::string bytes = log_file(folders);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    String text = from_utf8(TestFolders::read_utf16_file(folders.temp() + "/Weather.txt"));
    // Every line is a whole piece of one thread, or the first or last line of the main thread.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        // Has to stop the test: npos + 1 is 0, and the loop would start over without end.
        ASSERT_NE(end, String::npos);
        String line = text.substr(start, end - start);
        // Each switch on empties the file, so the number of lines left is open and only their form
        // is checked. A piece without its newline has 8 + 1 + 22 = 31 characters.
        bool whole = line == u"start" || line == u"end"
            || (line.size() == 31 && line.starts_with(u"[thread ") && line.ends_with(u" writes a whole piece]"));
        EXPECT_TRUE(whole) << to_utf8(line);
        start = end + 1;
    }
    EXPECT_TRUE(text.ends_with(u"end\n"));
}

// Here a line takes seven insertions, so the whole statement has to hold together, not just each
// piece. Logging stays on throughout, which allows every line to be counted.
TEST(Log, ALineOfSeveralInsertionsIsNeverSplitByAnotherThread)
{
    TestFolders folders;
    reg_set_dword(MAKER_KEY, u"Log", 1);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 300; ++i)
                get_log() << "thread " << t << " line " << i << " of " << 300 << "\n";
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    std::string text = TestFolders::read_utf16_file(folders.temp() + "/Weather.txt");
    std::vector<int> next_line(4, 0);
    size_t start = 0;
    int lines = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(start, end - start);
        int thread = -1, number = -1;
        ASSERT_EQ(sscanf(line.c_str(), "thread %d line %d of 300", &thread, &number), 2) << line;
        // thread is used as an index into next_line below, so a value out of range must end the
        // test here.
        ASSERT_TRUE(thread >= 0 && thread < 4) << line;
        // sscanf reports 2 as soon as both numbers are read, whatever follows them. Building the
        // line again from the numbers compares the rest too.
        EXPECT_EQ(line, "thread " + std::to_string(thread) + " line " + std::to_string(number) + " of 300");
        // Each thread's lines arrive whole and in its own order.
        EXPECT_EQ(number, next_line[thread]++) << line;
        ++lines;
        start = end + 1;
    }
    // Four threads with 300 lines each: none is lost.
    EXPECT_EQ(lines, 1200);
}

TEST(Log, FlushWritesAnUnfinishedLine)
{
    TestFolders folders;
    reg_set_dword(MAKER_KEY, u"Log", 1);
    get_log() << "before a blocking call ";
    get_log().flush();
    // No newline has been written yet, so it is the flush that must bring the text to the file.
    EXPECT_EQ(log_file(folders), TestFolders::utf16_file(u"before a blocking call "));
    get_log() << "done\n";
    // The newline is enough to write the line out without another flush, and the text goes on
    // where the flushed part ended.
    EXPECT_EQ(log_file(folders), TestFolders::utf16_file(u"before a blocking call done\n"));
}
