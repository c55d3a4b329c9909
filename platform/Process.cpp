#include "platform/Process.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

namespace {

enum class Session { Inherited, Own };

pid_t start(const std::string& program, const std::vector<std::string>& arguments, Session session)
{
    if (program.empty())
        return -1;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return -1;
    if (session == Session::Own)
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // glibc's posix_spawn reports a program that cannot be executed as an error here, so a
    // true result means the program really runs.
    int error = program.find('/') == std::string::npos
        ? posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ)
        : posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

}

pid_t start_process(const std::string& program, const std::vector<std::string>& arguments)
{
    return start(program, arguments, Session::Inherited);
}

int wait_process(pid_t pid)
{
    int status = 0;
    pid_t result;
    do
        result = waitpid(pid, &status, 0);
    while (result < 0 && errno == EINTR);
    if (result != pid)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool spawn_program(const std::string& program, const std::vector<std::string>& arguments)
{
    // A session of its own: the program outlives the terminal it may have been started from
    // (a closed terminal hangs up its session, and Nimbor started by `request` died of it).
    pid_t pid = start(program, arguments, Session::Own);
    if (pid < 0)
        return false;
    // Waiting on this one child only (never on any child) leaves the children other code
    // waits for alone.
    std::thread([pid] { wait_process(pid); }).detach();
    return true;
}

}
