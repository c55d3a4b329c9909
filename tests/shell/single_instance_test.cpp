// The single-instance hand-over between two real processes.

#include "tests/shell/ShellFixture.h"

#include "shell/InstanceChannel.h"
#include "tests/support/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <thread>

namespace {

// The first argument is the file the probe writes to; those after it form the command line it
// hands over. As a temporary inside a wait_exit() call, the process object lives until that call
// has returned.
std::unique_ptr<ChildProcess> spawn_probe(const std::vector<std::string>& arguments)
{
    return std::make_unique<ChildProcess>(SHELL_INSTANCE_PROBE, arguments);
}

// The exit code, or -1 when the process did not end within the time (it is killed then).
int wait_exit(const std::unique_ptr<ChildProcess>& probe, std::chrono::milliseconds limit)
{
    if (probe->wait(limit))
        return probe->exit_code();
    // A hung copy left alive could still take the command lines of later starts.
    probe->kill_and_wait();
    return -1;
}

// Polls the file every 10 ms for up to ten seconds, since another process writes it. A text that
// ends in a line feed is found only once its whole line is there.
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
    auto first = spawn_probe({ first_output });
    ASSERT_TRUE(first->started());
    // "ready" is written after the first copy has opened its window; a second start before that
    // would race it, as in TwoStartsAtOnceGiveOneRunningCopy.
    ASSERT_TRUE(wait_for_text(first_output, "ready\n"));

    // The probe passes only "Weather"; the socket's name has the class prefix in front of it.
    std::string socket = instance_socket_path(u"MorvaneClass_Weather");
    struct stat status;
    ASSERT_EQ(stat(socket.c_str(), &status), 0) << socket;
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // Read and write for the owner, nothing for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Each start waits until the running copy has handled the line before it: two lines that
    // arrive before the first is handled are handed over newest first.
    EXPECT_EQ(wait_exit(spawn_probe({ second_output, "--city", "UKXX0085" }), std::chrono::seconds(10)), 0);
    ASSERT_TRUE(wait_for_text(first_output, "--city UKXX0085\n"));
    EXPECT_EQ(wait_exit(spawn_probe({ second_output }), std::chrono::seconds(10)), 0);
    // Without further arguments the line handed over is empty and adds a bare line feed, hence two
    // in a row.
    ASSERT_TRUE(wait_for_text(first_output, "--city UKXX0085\n\n"));
    EXPECT_FALSE(std::filesystem::exists(second_output)) << "the later copies never started up";
    EXPECT_EQ(wait_exit(spawn_probe({ second_output, "quit" }), std::chrono::seconds(10)), 0);

    EXPECT_EQ(wait_exit(first, std::chrono::seconds(10)), 0);
    EXPECT_EQ(TestFolders::read_file(first_output), "ready\n--city UKXX0085\n\nquit\n") << "an empty line arrives empty";
    EXPECT_FALSE(std::filesystem::exists(socket)) << "the socket goes with its program";
}

TEST_F(SingleInstanceTest, ASocketLeftByACopyThatEndedDoesNotStopTheNextStart)
{
    // A socket file with nobody listening, as a killed copy leaves it.
    std::string path = instance_socket_path(u"MorvaneClass_Weather");
    // bind() creates the socket file and close() leaves it in place; as listen() is not called, a
    // connection to it is refused. bind() fails where the file already exists, so earlier copies
    // must have removed theirs.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // One byte less than the field holds, so the zero from the initializer stays as the
    // terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    ASSERT_TRUE(std::filesystem::exists(path));

    std::string output = folders.root() + "/first.txt";
    auto first = spawn_probe({ output });
    ASSERT_TRUE(wait_for_text(output, "ready\n"));
    EXPECT_EQ(wait_exit(spawn_probe({ output, "quit" }), std::chrono::seconds(10)), 0);
    EXPECT_EQ(wait_exit(first, std::chrono::seconds(10)), 0);
    EXPECT_EQ(TestFolders::read_file(output), "ready\nquit\n");
}

TEST_F(SingleInstanceTest, TwoStartsAtOnceGiveOneRunningCopy)
{
    std::string one = folders.root() + "/one.txt";
    std::string two = folders.root() + "/two.txt";
    auto first = spawn_probe({ one, "from-one" });
    auto second = spawn_probe({ two, "from-two" });
    // One of them waits for the other's window and hands its line over.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string running;
    // Either process may win, so both files are watched; the one that says "ready" belongs to the
    // copy that stays.
    while (running.empty() && std::chrono::steady_clock::now() < deadline) {
        if (TestFolders::read_file(one).find("ready") != std::string::npos)
            running = one;
        else if (TestFolders::read_file(two).find("ready") != std::string::npos)
            running = two;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(running.empty());
    // The line of the other copy is the one that arrives: with "ready" in one.txt, "from-two" is
    // expected there.
    std::string handed = running == one ? "from-two" : "from-one";
    ASSERT_TRUE(wait_for_text(running, handed + "\n"));
    EXPECT_EQ(wait_exit(spawn_probe({ folders.root() + "/three.txt", "quit" }), std::chrono::seconds(10)), 0);
    // Both end with 0 for different reasons: one was told to quit, the other had handed its line
    // over.
    EXPECT_EQ(wait_exit(first, std::chrono::seconds(10)), 0);
    EXPECT_EQ(wait_exit(second, std::chrono::seconds(10)), 0);
    EXPECT_EQ(TestFolders::read_file(running), "ready\n" + handed + "\nquit\n");
    EXPECT_FALSE(std::filesystem::exists(running == one ? two : one));
}

// The test process asks by itself here, so no copy from an earlier test may still be running.
TEST_F(SingleInstanceTest, WithNoCopyRunningNothingIsFound)
{
    CopyData data;
    EXPECT_FALSE(send_to_running_instance(u"MorvaneClass_Weather", data));
}

}
