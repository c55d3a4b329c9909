#pragma once
// One end of a named point-to-point message queue, over a POSIX message queue.
//
// The queue "ORLEK/Weather" is the kernel queue /ORLEK.Weather.<uid>: one per user, mode 0600,
// so no other user can read or write it. The environment variable ORLEK_QUEUE_NAME, when set,
// names the kernel queue instead (for tests that run side by side, and for running several
// independent copies of the system under one user). Messages written while no reader is
// attached stay in the queue until one reads them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct MessageQueueOptions {
    uint32_t max_messages { 10 };
    uint32_t max_message_size { 256 };
    bool read_access { false }; // true: the reading end, false: a writing end
};

class MessageQueue {
public:
    // Opens the end, creating the queue with the options' limits (clamped to the system's) when
    // it does not exist yet; an existing queue keeps the limits of whoever created it. A queue
    // that is not ours alone (another owner, or group or others may use it) is refused.
    MessageQueue(const std::string& name, const MessageQueueOptions& options);
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    bool is_open() const { return m_queue != -1; }
    // The errno of the last failed call (opening, reading, writing).
    int last_error() const { return m_last_error; }

    // Waits at most timeout_ms for one message. The whole message is received into a buffer of
    // the queue's real message size; its first `size` bytes are copied to `buffer` and
    // `received` is set to the message's real length. False on time-out or failure.
    bool read(void* buffer, size_t size, int timeout_ms, size_t& received);

    // Writes one message, waiting at most timeout_ms while the queue is full.
    bool write(const void* bytes, size_t size, int timeout_ms);

    // The number of messages waiting, or -1 when that cannot be read.
    long message_count() const;
    // The queue's real limits (0 when they cannot be read).
    long max_message_size() const;
    long max_messages() const;

    // The kernel name for a queue name: "/ORLEK.Weather.<uid>" for "ORLEK/Weather", or the
    // value of ORLEK_QUEUE_NAME (with a leading '/' added when missing).
    static std::string system_name(const std::string& name);

    // Removes the queue from the system (its messages go with it). Tests use it to leave
    // nothing behind.
    static bool remove(const std::string& name);

private:
    int m_queue { -1 };
    mutable int m_last_error { 0 };
};

}
