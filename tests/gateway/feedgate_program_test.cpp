// The feedgate program itself, started as a real process from the program folder.

#include "tests/gateway/LoopbackUpstream.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Built from WEATHER_APP_DIR, a macro the build must define. Program runs this path directly in
// one constructor and hands it to the shell as $0 in the other.
const std::string feedgate = std::string(WEATHER_APP_DIR) + "/feedgate";

// Both constructors capture the output, so that tests can read output() and error(). A failed
// start is reported with EXPECT_TRUE because the ASSERT macros return from the function and cannot
// be used in a constructor; the test body therefore carries on after such a failure.
class Program : public ChildProcess {
public:
    explicit Program(const std::vector<std::string>& arguments)
        : ChildProcess(feedgate, arguments, {}, Output::Captured)
    {
        EXPECT_TRUE(started());
    }

    // Started as the service manager starts it: `passed` (open across exec) as descriptor 3,
    // with LISTEN_PID set to the program's own pid, which only the started process knows;
    // hence the shell that moves the descriptor and then execs the program.
    Program(const std::vector<std::string>& arguments, int passed)
        : ChildProcess("/bin/bash", handed_over(arguments, passed), {}, Output::Captured)
    {
        EXPECT_TRUE(started());
    }

    // Reads standard error until `text` shows up or `seconds` pass.
    bool wait_for_error_text(const std::string& text, int seconds = 10)
    {
        return ChildProcess::wait_for_error_text(text, std::chrono::seconds(seconds));
    }

private:
    static std::vector<std::string> handed_over(const std::vector<std::string>& arguments, int passed)
    {
        // With `passed` = 7 the script ends in 3<&7 7<&-: descriptor 7 is copied to 3 and then
        // closed, so the program sees the socket once. $$ is the shell's pid, and exec keeps it,
        // which makes LISTEN_PID right for the program. The string after the script becomes $0 and
        // the arguments become "$@", so none of them needs quoting.
        std::vector<std::string> shell = { "-c",
            "LISTEN_PID=$$ LISTEN_FDS=1 exec \"$0\" \"$@\" 3<&" + std::to_string(passed) + " " + std::to_string(passed) + "<&-", feedgate };
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        return shell;
    }
};

TEST(FeedgateProgram, HelpExplainsEveryOption)
{
    Program help({ "--help" });
    ASSERT_EQ(help.finish(), 0);
    // The last two entries are not options but texts the help must contain as well.
    for (const char* option : { "--listen", "--places", "--upstream", "--cache", "--upstream-per-minute", "--help", "--version", "127.0.0.1:8740", "Open-Meteo.com" })
        EXPECT_NE(help.output().find(option), std::string::npos) << option;

    // Mistakes on the command line end with status 2, while failures at start-up, tested further
    // down, end with 1.
    Program wrong({ "--listen", "somewhere" });
    EXPECT_EQ(wrong.finish(), 2);
    EXPECT_NE(wrong.error().find("--listen"), std::string::npos) << wrong.error();
    Program unknown({ "--bogus" });
    EXPECT_EQ(unknown.finish(), 2);
    // Compared whole, so that an extra line on standard error fails the test too.
    EXPECT_EQ(unknown.error(), "feedgate: unknown option --bogus (feedgate --help shows the options)\n");

    // A port another program holds is named as such.
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one at bind, and getsockname reads back which.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::string taken = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    Program in_use({ "--listen", taken, "--places", std::string(WEATHER_TEST_DATA) + "/gateway/places.tsv" });
    EXPECT_EQ(in_use.finish(), 1);
    EXPECT_NE(in_use.error().find("feedgate: cannot listen on " + taken + ": the port is in use"), std::string::npos) << in_use.error();
    ::close(holder);
    // Port 0 rules out a port conflict, which leaves the missing table as the reason to fail.
    Program no_table({ "--places", "/nonexistent/places.tsv", "--listen", "127.0.0.1:0" });
    EXPECT_EQ(no_table.finish(), 1);
    EXPECT_NE(no_table.error().find("/nonexistent/places.tsv"), std::string::npos) << no_table.error();
}

TEST(FeedgateProgram, ServesLogsAndEndsCleanlyOnSigterm)
{
    TestFolders folders("feedgate");
    LoopbackUpstream upstream;
    // The loopback upstream chooses its answer by the latitude in the request, so this text must
    // match the table's entry for INXX0096.
    upstream.answer("28.6519", 200, recorded("delhi_unixtime.json"));
    Program gate({ "--listen", "127.0.0.1:0", "--places", std::string(WEATHER_TEST_DATA) + "/gateway/places.tsv",
        "--upstream", upstream.base(), "--cache", folders.root() + "/cache" });
    ASSERT_TRUE(gate.wait_for_error_text("listening on 127.0.0.1:")) << gate.error();
    // The line may arrive in pieces. Waiting for its end as well keeps a port such as 40123 from
    // being read as 401.
    ASSERT_TRUE(gate.wait_for_error_text("\n")) << gate.error();
    std::string after = gate.error().substr(gate.error().find("listening on 127.0.0.1:") + 23);
    int port = std::stoi(after);

    httplib::Client client("127.0.0.1", port);
    auto result = client.Get("/forecastrss?p=INXX0096&u=c");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_NE(result->body.find("date=\"Fri, 18 Dec 2026 2:45 pm IST\""), std::string::npos) << result->body;
    // The log line may come after the answer, hence the wait. The text stops after the status, so
    // the size is left open.
    EXPECT_TRUE(gate.wait_for_error_text("\"GET /forecastrss?p=INXX0096&u=c HTTP/1.1\" 200 ")) << gate.error();

    gate.signal(SIGTERM);
    EXPECT_EQ(gate.finish(), 0) << gate.error();
    EXPECT_EQ(upstream.calls(), 1);
}

// A listening socket on a free loopback port, as a socket unit holds it; open across exec.
int listening_socket(int& port)
{
    // Made without SOCK_CLOEXEC, so the descriptor survives the exec of the shell and then of the
    // program. The caller owns it and closes it.
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(socket, 16), 0);
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return socket;
}

TEST(FeedgateProgram, ServesOnTheSocketTheServiceManagerPasses)
{
    TestFolders folders("feedgate");
    LoopbackUpstream upstream;
    upstream.answer("28.6519", 200, recorded("delhi_unixtime.json"));
    int port = 0;
    int socket = listening_socket(port);
    // --listen names a free port of its own: a gateway that ignored the passed socket would
    // serve there and not on `port`.
    Program gate({ "--listen", "127.0.0.1:0", "--places", std::string(WEATHER_TEST_DATA) + "/gateway/places.tsv",
                     "--upstream", upstream.base(), "--cache", folders.root() + "/cache" },
        socket);
    // The child has its own copy by now. With this one left open, the port would go on taking
    // connections even after the program had ended, and a request would hang instead of being
    // refused.
    close(socket);
    ASSERT_TRUE(gate.wait_for_error_text("listening on the service manager's socket, port " + std::to_string(port) + "\n")) << gate.error();

    httplib::Client client("127.0.0.1", port);
    auto result = client.Get("/forecastrss?p=INXX0096&u=c");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    gate.signal(SIGTERM);
    EXPECT_EQ(gate.finish(), 0) << gate.error();
}

TEST(FeedgateProgram, ASocketThatDoesNotListenIsRefused)
{
    // A pipe end is an open, valid descriptor but no socket, so the handover itself works and the
    // program's own check has to refuse it.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Program gate({ "--listen", "127.0.0.1:0", "--places", std::string(WEATHER_TEST_DATA) + "/gateway/places.tsv" }, ends[0]);
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(gate.finish(), 1);
    EXPECT_NE(gate.error().find("the socket the service manager passed is not a stream socket"), std::string::npos) << gate.error();
}

}
