#pragma once
// A built program run as a real child process of a test: started with posix_spawn (never a
// shell), waited for with a limit, and killed and reaped when the test leaves it running, so
// that a failing test leaves no process behind. Standard output and error can be captured, or
// be a pseudo terminal.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;
    // Inherited: the test's own streams. Captured: standard output and error each go to a pipe
    // (output() and error()). Terminal: standard input, output and error are one pseudo
    // terminal, whose text is gathered in output().
    enum class Output { Inherited, Captured, Terminal };

    // This process's environment with each "NAME=value" of `entries` in place of the variable
    // of that name.
    static std::vector<std::string> environment_with(const std::vector<std::string>& entries);

    // Starts `program` with `arguments` after its name, in `environment` ("NAME=value" entries;
    // this process's own when none are given). started() tells whether it could be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environment = {}, Output output = Output::Inherited);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    // Waits for the end; false when the child still runs after `limit`.
    bool wait(std::chrono::milliseconds limit);
    bool running() { return started() && !ended() && !wait(std::chrono::milliseconds(0)); }
    bool ended() const { return m_exit_code != NOT_ENDED; }
    // The exit code; 128 plus the signal's number when a signal ended the child.
    int exit_code() const { return m_exit_code; }
    Clock::time_point started_at() const { return m_started_at; }
    Clock::time_point ended_at() const { return m_ended_at; }

    void signal(int number);
    // Ends a child that still runs with SIGKILL and reaps it.
    void kill_and_wait();

    // With captured output: reads standard error until it holds `text`; false when `limit`
    // passes or the stream ends first.
    bool wait_for_error_text(const std::string& text, std::chrono::milliseconds limit);
    // Reads the rest of what the child writes until it closes its streams, then waits for its
    // end; returns its exit code. After `limit` (none when not given) a child that still runs
    // is killed (exit code 128 + SIGKILL).
    int finish(std::chrono::milliseconds limit = std::chrono::milliseconds::max());
    const std::string& output() const { return m_output; }
    const std::string& error() const { return m_error; }

private:
    static constexpr int NOT_ENDED = -1000;
    void reaped(int status);

    pid_t m_pid { -1 };
    int m_exit_code { NOT_ENDED };
    int m_out { -1 };
    int m_err { -1 };
    std::string m_output;
    std::string m_error;
    Clock::time_point m_started_at;
    Clock::time_point m_ended_at;
};
