#pragma once
// The main-thread side of an HTTPRequest's transfer. It is the active object through which
// every report of the worker thread (TransferWorker) comes back to the main thread (RunL), and
// the client of the 10-second inactivity timer that abandons a stalled transfer.
//
// The worker and the main thread move in lock step: the worker puts one message into the
// channel's slot, notifies the scheduler and waits; RunL handles the message and then lets the
// worker go on.

#include "fetcher/ByteBuffer.h"
#include "fetcher/TransferWorker.h"
#include "runtime/ActiveObject.h"
#include "runtime/String.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class HTTPRequest;

// The raw header text of one response (its lines ended by NUL, the status line first): calls
// `each` with every "Name: value" header, the name in lower case; true when the status code
// starts with '2'.
bool parse_header_text(const String& text, const std::function<void(const String& name, const String& value)>& each);

class HTTPRequestImpl final : public CActive, public ActiveTimerClient {
public:
    static constexpr double INACTIVITY_TIMEOUT = 10.0;

    HTTPRequestImpl(HTTPRequest& owner, const String& url, const String& method, const String& agent);
    ~HTTPRequestImpl() override;

    // Whether the URL could be taken apart into an http or https address with a host.
    bool is_set_up() const { return m_set_up; }
    void set_body(const ByteBuffer& body);
    // Marks the object active, starts the worker unless one runs and arms the timeout timer.
    void start();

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

    HTTPRequest& m_owner;
    bool m_set_up { false };
    std::shared_ptr<TransferChannel> m_channel;
    TransferWorker m_worker;
    bool m_timed_out { false };
    ActiveTimerOwner m_timer;

    std::vector<ByteBuffer> m_chunks;
    uint32_t m_total { 0 };
    uint32_t m_content_length { 0 };
    bool m_range_seen { false };
};
