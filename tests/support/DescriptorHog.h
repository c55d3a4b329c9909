#pragma once
// Takes every file descriptor the process may still open, for as long as it lives, under a limit
// lowered to a few above those already open (so that taking them is quick whatever the
// machine's own limit is); gives them back and restores the limit when destroyed. A process in
// this state fails every open, socket and pipe with EMFILE, as one does that has run out.

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

class DescriptorHog {
public:
    DescriptorHog()
    {
        getrlimit(RLIMIT_NOFILE, &m_old_limit);
        rlimit limit = m_old_limit;
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
        setrlimit(RLIMIT_NOFILE, &limit);
        for (;;) {
            int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            m_taken.push_back(fd);
        }
    }
    ~DescriptorHog()
    {
        for (int fd : m_taken)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &m_old_limit);
    }
    DescriptorHog(const DescriptorHog&) = delete;
    DescriptorHog& operator=(const DescriptorHog&) = delete;

private:
    rlimit m_old_limit {};
    std::vector<int> m_taken;
};
