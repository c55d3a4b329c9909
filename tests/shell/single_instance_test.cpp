// The single-instance hand-over between two real processes.

#include "tests/shell/ShellFixture.h"

#include "shell/InstanceChannel.h"

#include <chrono>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

pid_t spawn_probe(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all { SHELL_INSTANCE_PROBE };
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, SHELL_INSTANCE_PROBE, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// The exit code, or -1 when the process did not end within the time.
int wait_exit(pid_t pid, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool wait_for_text(const std::string& path, const std::string& text)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (TestFolders::read_file(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    TestFolders folders;
};

TEST_F(SingleInstanceTest, SecondStartHandsItsCommandLineToTheFirstAndExits)
{
    std::string first_output = folders.root() + "/first.txt";
    std::string second_output = folders.root() + "/second.txt";
    pid_t first = spawn_probe({ first_output });
    ASSERT_GT(first, 0);
    ASSERT_TRUE(wait_for_text(first_output, "ready\n"));

    std::string socket = instance_socket_path(u"MorvaneClass_Weather");
    struct stat status;
    ASSERT_EQ(stat(socket.c_str(), &status), 0) << socket;
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    EXPECT_EQ(wait_exit(spawn_probe({ second_output, "--city", "UKXX0085" }), std::chrono::seconds(10)), 0);
    EXPECT_EQ(wait_exit(spawn_probe({ second_output }), std::chrono::seconds(10)), 0);
    EXPECT_FALSE(std::filesystem::exists(second_output)) << "the later copies never started up";
    EXPECT_EQ(wait_exit(spawn_probe({ second_output, "quit" }), std::chrono::seconds(10)), 0);

    EXPECT_EQ(wait_exit(first, std::chrono::seconds(10)), 0);
    EXPECT_EQ(TestFolders::read_file(first_output), "ready\n--city UKXX0085\n\nquit\n") << "an empty line arrives empty";
    EXPECT_FALSE(std::filesystem::exists(socket)) << "the socket goes with its program";
}

TEST_F(SingleInstanceTest, WithNoCopyRunningNothingIsFound)
{
    CopyData data;
    EXPECT_FALSE(send_to_running_instance(u"MorvaneClass_Weather", data));
}

}
