#pragma once
// The working part of an HTTPRequest. It has three roles at once: it owns the worker thread
// that carries the transfer out over libcurl, it is the active object through which every
// result of that thread comes back to the main thread (RunL), and it is the client of the
// 10-second inactivity timer that abandons a stalled transfer.
//
// The worker and the main thread move in lock step: the worker puts one message into the slot,
// notifies the scheduler and waits; RunL on the main thread handles the message and then lets
// the worker go on. Everything the two threads share lives in a Channel that both co-own, so a
// worker abandoned at a timeout can finish on its own after the request is long gone.

#include "fetcher/ByteBuffer.h"
#include "runtime/ActiveObject.h"
#include "runtime/String.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class HTTPRequest;

// The raw header text of one response (its lines ended by NUL, the status line first): calls
// `each` with every "Name: value" header, the name in lower case; true when the status code
// starts with '2'.
bool parse_header_text(const String& text, const std::function<void(const String& name, const String& value)>& each);

class HTTPRequestImpl final : public CActive, public ActiveTimerClient {
public:
    // Messages from the worker to RunL.
    enum Message : int32_t {
        Chunk = 0,    // a chunk of the body is in the slot (the first one is empty)
        Headers = 1,  // the raw response headers are in the slot
        Failed = 2,   // the transfer failed
        Complete = 3, // the body is complete
    };

    // Chunks handed to the main thread are at most this long.
    static constexpr uint32_t CHUNK_SIZE = 8192;
    // A larger body ends the transfer as a failure.
    static constexpr uint32_t MAX_BODY_SIZE = 1024 * 1024;
    // The most header text one response may bring; a longer header ends the transfer.
    static constexpr uint32_t MAX_HEADER_SIZE = 64 * 1024;
    static constexpr double INACTIVITY_TIMEOUT = 10.0;
    // The limit of a whole transfer, redirects included, however steadily data arrives.
    static constexpr long OVERALL_TIMEOUT_SECONDS = 60;
    static constexpr long MAX_REDIRECTS = 5;

    HTTPRequestImpl(HTTPRequest& owner, const String& url, const String& method, const String& agent);
    ~HTTPRequestImpl() override;

    // Whether the URL could be taken apart into an http or https address with a host.
    bool is_set_up() const { return m_set_up; }
    void set_body(const ByteBuffer& body);
    // Marks the object active, starts the worker unless one runs and arms the timeout timer.
    void start();

    // The content length and range offset as the response headers gave them.
    uint32_t content_length() const { return m_content_length; }
    uint32_t range_offset() const { return m_range_offset; }

    // Waits at most `seconds` until every worker abandoned at a timeout has ended; a program
    // calls it before it ends, so that no worker still runs while the process tears down.
    // Returns whether none is left.
    static bool wait_for_abandoned_workers(double seconds);

    struct Channel;

protected:
    void RunL() override;
    void DoCancel() override;
    void on_timer() override;

private:
    // The raw header text (lines ended by NUL): reports each header, stores the content length
    // and range; true when the status code starts with '2'.
    bool parse_headers(const String& text);
    void handle_header(const String& name, const String& value);
    // Gives the request the reason `why`, then on_progress (1.0, status) and on_failed. The
    // request may be gone afterwards.
    void report_failure(const String& status, const String& why);
    // Lets the worker go on after a message it may continue from.
    void continue_worker();
    void abandon_worker();

    HTTPRequest& m_owner;
    bool m_set_up { false };
    std::shared_ptr<Channel> m_channel;
    std::thread m_worker;
    bool m_timed_out { false };
    ActiveTimerOwner m_timer;

    std::vector<ByteBuffer> m_chunks;
    uint32_t m_total { 0 };
    uint32_t m_content_length { 0 };
    uint32_t m_range_offset { 0 };
    bool m_range_seen { false };
};
