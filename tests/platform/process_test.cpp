/*
 * Starts this test program again as a child that records its arguments, and checks that both ways
 * of starting a program pass them on unchanged and report failure. An environment variable selects
 * the child role, which is played during static initialisation, before any test runs. The record
 * file carries the result back.
 */
#include "platform/Process.h"
#include "tests/support/TestFolders.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// Started with ORLEK_PROCESS_CHILD naming a file, this test program writes the arguments it
// was given into that file, one per line, and ends with code 7.
const bool s_child = [] {
    const char* record = getenv("ORLEK_PROCESS_CHILD");
    if (!record)
        return false;
    std::string arguments = TestFolders::read_file("/proc/self/cmdline");
    std::ofstream out(record, std::ios::binary);
    bool first = true;
    for (char c : arguments) {
        if (first) {
            // In cmdline each argument ends with a zero byte, so the flag stays set until the one
            // that closes argv[0]. "exe\0top\0a b\0" becomes "top\na b\n".
            first = c != '\0'; // skip argv[0]
            continue;
        }
        out << (c == '\0' ? '\n' : c);
    }
    // _exit runs no destructors, so the text must be flushed to the file here.
    out.close();
    _exit(7);
}();

}

TEST(Process, ArgumentsReachTheProgramExactlyAsGiven)
{
    TestFolders folders;
    std::string record = folders.root() + "/arguments";
    setenv("ORLEK_PROCESS_CHILD", record.c_str(), 1);
    // Spaces, shell syntax, quotes and an empty argument would each be changed or lost if a shell
    // came between.
    pid_t pid = platform::start_process("/proc/self/exe", { "top", "a b", "$(touch x); rm -rf ~", "'\"", "" });
    unsetenv("ORLEK_PROCESS_CHILD");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(platform::wait_process(pid), 7);
    EXPECT_EQ(TestFolders::read_file(record), "top\na b\n$(touch x); rm -rf ~\n'\"\n\n");
}

TEST(Process, AProgramThatCannotBeStartedIsReported)
{
    TestFolders folders;
    // Starting reports a missing program as -1, spawning as false.
    EXPECT_EQ(platform::start_process(folders.app() + "/Nimbor", {}), -1);
    EXPECT_FALSE(platform::spawn_program(folders.app() + "/Nimbor", {}));
    EXPECT_FALSE(platform::spawn_program("no-such-program-anywhere", {}));
    EXPECT_FALSE(platform::spawn_program("", {}));
    // A file that is there but is no program.
    TestFolders::write_file(folders.app() + "/Nimbor", "not a program");
    EXPECT_FALSE(platform::spawn_program(folders.app() + "/Nimbor", {}));
}

TEST(Process, SpawnedProgramRunsAndIsLookedUpInPath)
{
    TestFolders folders;
    std::string record = folders.root() + "/arguments";
    setenv("ORLEK_PROCESS_CHILD", record.c_str(), 1);
    EXPECT_TRUE(platform::spawn_program("/proc/self/exe", { "started" }));
    unsetenv("ORLEK_PROCESS_CHILD");
    // spawn_program gives no process number to wait for, so the file is polled for up to 5
    // seconds. Comparing the whole text also waits out a half-written file.
    for (int i = 0; i < 500 && TestFolders::read_file(record) != "started\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(TestFolders::read_file(record), "started\n");
    // A bare name is looked up in PATH.
    EXPECT_TRUE(platform::spawn_program("true", {}));
}
