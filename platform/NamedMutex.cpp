/*
 * Takes an exclusive flock on a per-name lock file by polling until a deadline. The file is opened
 * once and kept open, and m_owned records whether this object holds the lock.
 */
#include "platform/NamedMutex.h"

#include "platform/Folders.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr auto RETRY_PERIOD = std::chrono::milliseconds(2);

}

NamedMutex::NamedMutex(const std::string& name)
{
    // The name becomes a single file name inside the runtime folder, so nothing that could lead to
    // another folder is accepted.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return;
    std::string folder = runtime_folder();
    if (folder.empty())
        return;
    std::string path = folder + "/" + name + ".lock";
    do {
        m_file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (m_file == -1 && errno == EINTR);
}

NamedMutex::~NamedMutex()
{
    if (m_file != -1)
        close(m_file);
}

bool NamedMutex::lock(int timeout_ms)
{
    if (m_file == -1)
        return false;
    // Ownership is not counted: after two calls of lock, one unlock releases it.
    if (m_owned)
        return true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The first try comes before the deadline check, so a timeout of 0 still takes a free
        // lock.
        if (flock(m_file, LOCK_EX | LOCK_NB) == 0) {
            m_owned = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // The last sleep is cut to the time left, and one more try follows it.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(RETRY_PERIOD, deadline - now));
    }
}

void NamedMutex::unlock()
{
    if (m_file != -1 && m_owned)
        flock(m_file, LOCK_UN);
    m_owned = false;
}

}
