// The feedgate program itself, started as a real process from the program folder.

#include "tests/gateway/LoopbackUpstream.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const std::string feedgate = std::string(WEATHER_APP_DIR) + "/feedgate";

class Program {
public:
    explicit Program(std::vector<std::string> arguments)
    {
        int out[2], err[2];
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        arguments.insert(arguments.begin(), feedgate);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, feedgate.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }

    ~Program()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_err);
    }

    // Reads standard error until `text` shows up or `seconds` pass.
    bool wait_for_error_text(const std::string& text, int seconds = 10)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (m_error.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            pollfd fd { m_err, POLLIN, 0 };
            if (poll(&fd, 1, static_cast<int>(left)) <= 0)
                return false;
            char buffer[4096];
            ssize_t n = read(m_err, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            m_error.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Waits for the end; returns the exit status (or -1) and collects the rest of the output.
    int finish()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_out, buffer, sizeof buffer)) > 0)
            m_output.append(buffer, static_cast<std::size_t>(n));
        while ((n = read(m_err, buffer, sizeof buffer)) > 0)
            m_error.append(buffer, static_cast<std::size_t>(n));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void signal(int number) { kill(m_pid, number); }
    const std::string& output() const { return m_output; }
    const std::string& error() const { return m_error; }

private:
    pid_t m_pid { -1 };
    int m_out { -1 };
    int m_err { -1 };
    std::string m_output;
    std::string m_error;
};

TEST(FeedgateProgram, HelpExplainsEveryOption)
{
    Program help({ "--help" });
    ASSERT_EQ(help.finish(), 0);
    for (const char* option : { "--listen", "--places", "--upstream", "--cache", "--upstream-per-minute", "--help", "--version", "127.0.0.1:8740", "Open-Meteo.com" })
        EXPECT_NE(help.output().find(option), std::string::npos) << option;

    Program wrong({ "--listen", "somewhere" });
    EXPECT_EQ(wrong.finish(), 2);
    EXPECT_NE(wrong.error().find("--listen"), std::string::npos) << wrong.error();
    Program unknown({ "--bogus" });
    EXPECT_EQ(unknown.finish(), 2);
    Program no_table({ "--places", "/nonexistent/places.tsv", "--listen", "127.0.0.1:0" });
    EXPECT_EQ(no_table.finish(), 1);
    EXPECT_NE(no_table.error().find("/nonexistent/places.tsv"), std::string::npos) << no_table.error();
}

TEST(FeedgateProgram, ServesLogsAndEndsCleanlyOnSigterm)
{
    TestFolders folders("feedgate");
    LoopbackUpstream upstream;
    upstream.answer("28.6519", 200, recorded("delhi_unixtime.json"));
    Program gate({ "--listen", "127.0.0.1:0", "--places", std::string(WEATHER_TEST_DATA) + "/gateway/places.tsv",
        "--upstream", upstream.base(), "--cache", folders.root() + "/cache" });
    ASSERT_TRUE(gate.wait_for_error_text("listening on 127.0.0.1:")) << gate.error();
    ASSERT_TRUE(gate.wait_for_error_text("\n")) << gate.error();
    std::string after = gate.error().substr(gate.error().find("listening on 127.0.0.1:") + 23);
    int port = std::stoi(after);

    httplib::Client client("127.0.0.1", port);
    auto result = client.Get("/forecastrss?p=INXX0096&u=c");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_NE(result->body.find("date=\"Fri, 18 Dec 2026 2:45 pm IST\""), std::string::npos) << result->body;
    EXPECT_TRUE(gate.wait_for_error_text("\"GET /forecastrss?p=INXX0096&u=c HTTP/1.1\" 200 ")) << gate.error();

    gate.signal(SIGTERM);
    EXPECT_EQ(gate.finish(), 0) << gate.error();
    EXPECT_EQ(upstream.calls(), 1);
}

}
