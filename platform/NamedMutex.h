#pragma once
// A mutex shared by the processes of one user, named like the device's named mutexes: an
// exclusive flock on <runtime folder>/<name>.lock. The kernel releases it when its holder ends,
// however it ends, so a crashed holder never leaves it taken.

#include <string>

namespace platform {

class NamedMutex {
public:
    // Opens (creating when missing) the lock file; the mutex starts not owned. A name that is
    // empty or holds a '/' opens nothing.
    explicit NamedMutex(const std::string& name);
    // Closing the file releases ownership.
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool is_open() const { return m_file != -1; }
    bool is_owned() const { return m_owned; }

    // Takes ownership, waiting at most timeout_ms for another holder to let go (0: do not
    // wait). flock has no timed wait, so the wait retries every few milliseconds, sleeping in
    // between.
    bool lock(int timeout_ms);
    void unlock();

private:
    int m_file { -1 };
    bool m_owned { false };
};

}
