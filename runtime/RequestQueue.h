#pragma once
// The request queue "ORLEK/Weather" as both programs use it: Weather writes one 9-byte message
// per city code (the code's 8 characters, one byte each, and a 0), Nimbor reads them. Each
// program holds its end in one of these owners; destroying the owner closes the end.
//
// The queue is an edge for city codes: a message that does not carry one (exactly 8 ASCII
// letters or digits) is read as nothing, because codes become file names and addresses later;
// text handed in to be written is checked the same way.

#include "platform/MessageQueue.h"
#include "runtime/CityCode.h"
#include "runtime/String.h"

#include <cstddef>
#include <memory>

class RequestQueue {
public:
    static constexpr size_t MESSAGE_SIZE = 9;
    static constexpr int READ_TIMEOUT_MS = 10;
    // Weather writes from its only thread, while the splash or a page is on screen: a full
    // queue (no fetcher reading it) refuses the code at once instead of holding the screen.
    static constexpr int WRITE_TIMEOUT_MS = 0;

    explicit RequestQueue(const String& name = u"ORLEK/Weather");
    ~RequestQueue();
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // The reading end (Nimbor): room for 20 messages of 9 bytes when it creates the queue.
    bool create_read_queue();
    // One code, waiting at most `timeout_ms` (10 ms unless said otherwise); none when nothing
    // (or no valid code) arrived.
    std::optional<CityCode> read_code(int timeout_ms = READ_TIMEOUT_MS);
    // The same as text: empty when nothing arrived.
    String read_message(int timeout_ms = READ_TIMEOUT_MS);

    // A writing end (Weather): room for 10 messages of 274 bytes when it creates the queue.
    bool create_write_queue();
    // Writes the code as one 9-byte message; false at once when the queue is full.
    bool write_message(const CityCode& city_code);
    // Text that is not a city code is refused (logged) and nothing is written.
    bool write_message(const String& text);

    // Messages waiting in the queue, or -1 without an open end.
    long waiting_messages() const;

    // Why the last end could not be made, as text (such as "another user's queue, or one others
    // may use"); empty when it was made.
    String open_failure() const { return m_open_failure; }

private:
    bool create(const platform::MessageQueueOptions& options);

    String m_name;
    std::unique_ptr<platform::MessageQueue> m_queue;
    String m_open_failure;
};
