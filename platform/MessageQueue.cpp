/*
 * Opens one end of a POSIX message queue under a per-user kernel name and moves whole messages
 * through it with a bounded wait. The constructor publishes the descriptor in m_queue only after
 * the queue has passed its ownership check, so after a refusal reads, writes and counts fail with
 * EBADF. Reads and writes turn their timeout into one absolute deadline before they block. A
 * failed open, read, write or count leaves its errno in m_last_error, which a later success does
 * not reset.
 */
#include "platform/MessageQueue.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <mqueue.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A limit of /proc/sys/fs/mqueue, or `fallback` when it cannot be read.
long system_limit(const char* name, long fallback)
{
    // A missing file or unreadable text makes the extraction fail, and zero or less is refused as
    // well. The result is therefore at least 1 given a positive fallback, which std::clamp needs,
    // as its upper bound must not be below its lower bound of 1.
    std::ifstream in(std::string("/proc/sys/fs/mqueue/") + name);
    long value = 0;
    if (in >> value && value > 0)
        return value;
    return fallback;
}

// mq_timedreceive and mq_timedsend take an absolute time of the real-time clock.
timespec deadline_after(int timeout_ms)
{
    timespec deadline {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    // The sum is made in 64 bits and then split, because tv_nsec must stay below one second. With
    // 700000000 ns on the clock and a timeout of 1500 ms the sum is 2200000000, which adds 2 s and
    // leaves 200000000 ns. A negative timeout counts as 0.
    long long nanoseconds = deadline.tv_nsec + static_cast<long long>(std::max(timeout_ms, 0)) * 1000000LL;
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000LL);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
    return deadline;
}

bool get_attributes(int queue, mq_attr& attributes)
{
    return queue != -1 && mq_getattr(queue, &attributes) == 0;
}

}

MessageQueue::MessageQueue(const std::string& name, const MessageQueueOptions& options)
{
    std::string kernel_name = system_name(name);
    // Catches both the empty string that system_name returns for an overlong name and a lone "/".
    if (kernel_name.size() < 2) {
        m_last_error = EINVAL;
        return;
    }
    mq_attr attributes {};
    // The kernel refuses limits above its own for an ordinary user, so larger requests are lowered
    // rather than left to fail the open.
    attributes.mq_maxmsg = std::clamp<long>(options.max_messages, 1, system_limit("msg_max", 10));
    attributes.mq_msgsize = std::clamp<long>(options.max_message_size, 1, system_limit("msgsize_max", 8192));
    int access = options.read_access ? O_RDONLY : O_WRONLY;
    mqd_t queue = mq_open(kernel_name.c_str(), access | O_CREAT | O_CLOEXEC, 0600, &attributes);
    if (queue == static_cast<mqd_t>(-1)) {
        m_last_error = errno;
        return;
    }
    // On Linux a queue descriptor is a file descriptor, so its owner and mode can be checked.
    // A queue someone else made under our name could feed us codes or read our requests.
    struct stat info {};
    // Mode 0644, for example, leaves 044 after the mask and is refused.
    if (fstat(queue, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        m_last_error = EACCES;
        mq_close(queue);
        return;
    }
    m_queue = queue;
}

MessageQueue::~MessageQueue()
{
    if (m_queue != -1)
        mq_close(m_queue);
}

bool MessageQueue::read(void* buffer, size_t size, int timeout_ms, size_t& received)
{
    mq_attr attributes {};
    if (!get_attributes(m_queue, attributes)) {
        m_last_error = m_queue == -1 ? EBADF : errno;
        return false;
    }
    // mq_timedreceive refuses a buffer smaller than the queue's message size, whatever the
    // length of the message itself.
    std::vector<char> whole(static_cast<size_t>(attributes.mq_msgsize));
    timespec deadline = deadline_after(timeout_ms);
    ssize_t length;
    // A signal only restarts the call. The deadline is absolute, so repeated interruptions do not
    // lengthen the wait.
    do {
        length = mq_timedreceive(m_queue, whole.data(), whole.size(), nullptr, &deadline);
    } while (length < 0 && errno == EINTR);
    if (length < 0) {
        m_last_error = errno;
        return false;
    }
    // A `received` larger than `size` tells the caller that the message was cut. On failure
    // neither output is touched.
    std::memcpy(buffer, whole.data(), std::min(size, static_cast<size_t>(length)));
    received = static_cast<size_t>(length);
    return true;
}

bool MessageQueue::write(const void* bytes, size_t size, int timeout_ms)
{
    if (m_queue == -1) {
        m_last_error = EBADF;
        return false;
    }
    timespec deadline = deadline_after(timeout_ms);
    int result;
    do {
        // Each message has priority 0, so they are read in the order they were written. One longer
        // than the queue's message size fails with EMSGSIZE.
        result = mq_timedsend(m_queue, static_cast<const char*>(bytes), size, 0, &deadline);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        m_last_error = errno;
        return false;
    }
    return true;
}

long MessageQueue::message_count() const
{
    mq_attr attributes {};
    if (!get_attributes(m_queue, attributes)) {
        m_last_error = m_queue == -1 ? EBADF : errno;
        return -1;
    }
    return attributes.mq_curmsgs;
}

long MessageQueue::max_message_size() const
{
    mq_attr attributes {};
    return get_attributes(m_queue, attributes) ? attributes.mq_msgsize : 0;
}

long MessageQueue::max_messages() const
{
    mq_attr attributes {};
    return get_attributes(m_queue, attributes) ? attributes.mq_maxmsg : 0;
}

std::string MessageQueue::system_name(const std::string& name)
{
    // When the variable is set and not empty, `name` plays no part, so different queue names all
    // lead to the same kernel queue.
    const char* override_name = getenv("ORLEK_QUEUE_NAME");
    std::string kernel_name;
    if (override_name && *override_name) {
        kernel_name = override_name;
        if (kernel_name.front() != '/')
            kernel_name.insert(kernel_name.begin(), '/');
    } else {
        kernel_name = "/" + name + "." + std::to_string(geteuid());
    }
    // A kernel queue name is one component: every separator after the leading '/' becomes '.'.
    std::replace(kernel_name.begin() + 1, kernel_name.end(), '/', '.');
    std::replace(kernel_name.begin() + 1, kernel_name.end(), '\\', '.');
    // An overlong name is refused, not shortened, since two long names could become the same
    // queue.
    return kernel_name.size() <= 255 ? kernel_name : std::string();
}

bool MessageQueue::remove(const std::string& name)
{
    std::string kernel_name = system_name(name);
    // Ends that are already open keep working on the unlinked queue until they are closed.
    return !kernel_name.empty() && mq_unlink(kernel_name.c_str()) == 0;
}

}
