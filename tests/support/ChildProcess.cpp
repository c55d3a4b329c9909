/*
 * Starts a program with posix_spawn, gathers what it writes and turns its end into one exit code.
 * The constructor keeps only the reading ends of the pipes or the terminal; wait_for_error_text()
 * and finish() append what arrives there to the stored texts. wait(), finish() and kill_and_wait()
 * each pass the status from waitpid to reaped(), which records the end, so that no process is
 * waited for twice. wait() reads nothing, so only finish() keeps a talkative child from blocking
 * on a full pipe.
 */
#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace {

// The strings as the null-ended array that posix_spawn takes; they must outlive it.
std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads what is there; false when the stream has ended (a pseudo terminal whose other side is
// closed reads as an error).
bool read_some(int fd, std::string& into)
{
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

}

std::vector<std::string> ChildProcess::environment_with(const std::vector<std::string>& entries)
{
    auto replaced = [&](const std::string& variable) {
        for (const std::string& entry : entries) {
            // The equals sign is part of the comparison, so an entry "TMP=/x" replaces "TMP=/a"
            // but leaves "TMPDIR=/b" alone.
            std::string name = entry.substr(0, entry.find('=')) + '=';
            if (variable.starts_with(name))
                return true;
        }
        return false;
    };
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        if (!replaced(*variable))
            environment.emplace_back(*variable);
    }
    environment.insert(environment.end(), entries.begin(), entries.end());
    return environment;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, Output output)
{
    std::vector<std::string> argv_strings { program };
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment_strings = environment;
    std::vector<char*> argv = pointers_to(argv_strings);
    std::vector<char*> envp = pointers_to(environment_strings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // -1 marks an end that was not opened. Inherited output leaves all four so, and a terminal
    // leaves the error pair so, which puts all its text in m_output.
    int out[2] = { -1, -1 };
    int err[2] = { -1, -1 };
    // Close-on-exec keeps the pipes' original descriptors out of the child; the copies that dup2
    // makes on 1 and 2 lack that flag and survive.
    if (output == Output::Captured && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    } else if (output == Output::Terminal && openpty(&out[0], &out[1], nullptr, nullptr, nullptr) == 0) {
        // openpty takes no close-on-exec flag, so it is set afterwards on both sides.
        for (int fd : out)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        for (int stream : { 0, 1, 2 })
            posix_spawn_file_actions_adddup2(&actions, out[1], stream);
    }
    m_started_at = Clock::now();
    // posix_spawn returns an error number on failure and may leave the pid undefined, hence the
    // reset to -1 that started() relies on.
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environment.empty() ? environ : envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its writing ends, or the reading ends would never report the end of
    // the stream after the child has gone.
    for (int fd : { out[1], err[1] }) {
        if (fd >= 0)
            close(fd);
    }
    m_out = out[0];
    m_err = err[0];
}

ChildProcess::~ChildProcess()
{
    kill_and_wait();
    for (int fd : { m_out, m_err }) {
        if (fd >= 0)
            close(fd);
    }
}

void ChildProcess::reaped(int status)
{
    m_ended_at = Clock::now();
    // A child that returns 3 gives 3; one ended by SIGKILL (9) gives 128 + 9 = 137.
    m_exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::wait(std::chrono::milliseconds limit)
{
    if (!started())
        return false;
    auto deadline = Clock::now() + limit;
    while (!ended()) {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child runs. The check comes before the
        // deadline, so a limit of zero still looks once, which running() depends on.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            reaped(status);
            break;
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ChildProcess::signal(int number)
{
    // Once a child is reaped the system may give its pid to another process, so an ended child is
    // never signalled.
    if (started() && !ended())
        kill(m_pid, number);
}

void ChildProcess::kill_and_wait()
{
    if (!started() || ended())
        return;
    kill(m_pid, SIGKILL);
    int status = 0;
    if (waitpid(m_pid, &status, 0) == m_pid)
        reaped(status);
}

bool ChildProcess::wait_for_error_text(const std::string& text, std::chrono::milliseconds limit)
{
    auto deadline = Clock::now() + limit;
    // The search covers everything gathered so far, so text read by an earlier call counts at
    // once, and text split over two reads is still found.
    while (m_error.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || m_err < 0)
            return false;
        pollfd fd { m_err, POLLIN, 0 };
        if (poll(&fd, 1, static_cast<int>(left)) <= 0 || !read_some(m_err, m_error))
            return false;
    }
    return true;
}

int ChildProcess::finish(std::chrono::milliseconds limit)
{
    // The maximum is handled apart because adding it to the current time would overflow the clock.
    const bool forever = limit == std::chrono::milliseconds::max();
    const auto deadline = forever ? Clock::time_point::max() : Clock::now() + limit;
    // Both streams are read as they fill, so that a child that writes much to one of them is
    // never left blocked on it.
    std::vector<std::pair<int, std::string*>> open;
    if (m_out >= 0)
        open.emplace_back(m_out, &m_output);
    if (m_err >= 0)
        open.emplace_back(m_err, &m_error);
    while (!open.empty()) {
        int poll_limit = -1;
        if (!forever) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            poll_limit = static_cast<int>(left);
        }
        std::vector<pollfd> wanted;
        for (const auto& [fd, text] : open)
            wanted.push_back({ fd, POLLIN, 0 });
        // A timeout or an interrupted poll goes round again, where the remaining time is worked
        // out anew.
        if (poll(wanted.data(), wanted.size(), poll_limit) <= 0)
            continue;
        // Going backwards keeps the indices of both lists in step: erasing entry 1 leaves entry 0
        // where it was.
        for (std::size_t i = wanted.size(); i-- > 0;) {
            // Any event leads to a read, since a hang-up may come without POLLIN and only the read
            // shows that the stream has ended.
            if (wanted[i].revents != 0 && !read_some(open[i].first, *open[i].second))
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // A child can close its streams and run on, so its end is awaited separately.
    if (started() && !ended()) {
        if (forever) {
            int status = 0;
            if (waitpid(m_pid, &status, 0) == m_pid)
                reaped(status);
        } else {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // With the deadline already past, the limit becomes 0: one last look, then the kill.
            if (!wait(std::max(left, std::chrono::milliseconds(0))))
                kill_and_wait();
        }
    }
    return m_exit_code;
}
