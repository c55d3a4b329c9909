/*
 * Validates a listening socket inherited through the environment, and runs a thread that calls a
 * stop function once the reported idle time reaches a limit. The two halves share no state. The
 * watch thread sleeps on a condition variable, and one mutex guards both its ending flag and its
 * fired flag.
 */
#include "gateway/ServiceSocket.h"

// Sections: the socket handed over by the service manager, and the idle watch.

#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The first descriptor the service manager passes.
constexpr int FIRST_PASSED_DESCRIPTOR = 3;

bool read_number(const char* text, long& value)
{
    // Unset and empty both count as no number. errno is cleared because strtol sets it on overflow
    // but does not reset it on success, and the end check refuses trailing text such as "12x".
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && *end == '\0';
}

}

int socket_from_service_manager(std::string& error)
{
    error.clear();
    const char* pid_text = getenv("LISTEN_PID");
    const char* count_text = getenv("LISTEN_FDS");
    long pid = 0, count = 0;
    // `count` is only read when the pid is this process's, so variables meant for another process
    // give -1 without an error.
    bool ours = read_number(pid_text, pid) && pid == getpid() && read_number(count_text, count);
    // A child must not take these for its own.
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    if (!ours || count == 0)
        return -1;
    if (count != 1) {
        error = "the service manager passed " + std::to_string(count) + " sockets; feedgate takes exactly one";
        return -1;
    }
    int socket = FIRST_PASSED_DESCRIPTOR;
    int type = 0, listening = 0;
    socklen_t length = sizeof type;
    if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
        error = "the socket the service manager passed is not a stream socket";
        return -1;
    }
    length = sizeof listening;
    if (getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening) {
        error = "the socket the service manager passed is not listening";
        return -1;
    }
    // Keeps the listening socket from leaking into programs this process executes.
    fcntl(socket, F_SETFD, FD_CLOEXEC);
    return socket;
}

// IdleWatch

IdleWatch::IdleWatch(Duration limit, std::function<Duration()> idle_for, std::function<void()> stop)
    : m_limit(limit)
    , m_idle_for(std::move(idle_for))
    , m_stop(std::move(stop))
    , m_thread([this] { watch(); })
{
}

IdleWatch::~IdleWatch()
{
    {
        std::lock_guard guard(m_lock);
        m_ending = true;
    }
    // The flag was set under the lock, so the watch cannot miss it between testing and sleeping.
    // The join then waits for a stop call still in progress.
    m_wake.notify_all();
    m_thread.join();
}

bool IdleWatch::fired() const
{
    std::lock_guard guard(m_lock);
    return m_fired;
}

void IdleWatch::watch()
{
    std::unique_lock guard(m_lock);
    while (!m_ending) {
        // Runs with the lock held, so `idle_for` must not call fired(). With a limit of 15 minutes
        // and 4 idle, the wait is 11; a request 6 minutes into it makes the next look find 5 idle
        // and wait 10 more.
        Duration idle = m_idle_for();
        if (idle >= m_limit) {
            m_fired = true;
            // Unlocked first, so that `stop` may take its time or call fired() without a deadlock.
            // The watch fires at most once.
            guard.unlock();
            m_stop();
            return;
        }
        // A request since the last look only moves the moment further out.
        m_wake.wait_for(guard, m_limit - idle, [this] { return m_ending; });
    }
}
