#pragma once
// One HTTP transfer as the fetcher sees it: set up and sent on the main thread, carried out on
// a worker thread of its own, and answered on the main thread through an HTTPRequestListener.

#include "fetcher/ByteBuffer.h"
#include "runtime/String.h"

#include <cstdint>
#include <memory>

class HTTPRequest;
class HTTPRequestImpl;

// Implemented by the user of a request. Every operation is called on the main thread. The
// listener may destroy the request inside on_failed and on_finished; the engine touches
// nothing of the request after calling either.
class HTTPRequestListener {
public:
    virtual void on_progress(HTTPRequest* request, double fraction, const String& status) = 0;
    virtual void on_failed(HTTPRequest* request) = 0;
    virtual void on_finished(HTTPRequest* request, const ByteBuffer& body) = 0;
    // True when the listener has taken the chunk itself; otherwise the engine collects it and
    // hands the whole body to on_finished.
    virtual bool on_data(HTTPRequest* request, const ByteBuffer& chunk);
    // `name` is in lower case. content-length and a well-formed content-range never come here.
    virtual void on_header(HTTPRequest* request, const String& name, const String& value);
    virtual void on_content_length(HTTPRequest* request, uint32_t length);
    // True when the listener takes the range as the whole content (length last - first + 1).
    virtual bool on_range(HTTPRequest* request, uint32_t first, uint32_t last, uint32_t total);
    virtual ~HTTPRequestListener() = default;
};

class HTTPRequest {
public:
    // Sets the transfer up: the URL must be http or https. When that fails the request has no
    // transfer, and send_request reports the failure.
    HTTPRequest(const String& url, const String& method, HTTPRequestListener* listener, const String& agent);
    // Destroys the transfer first (which stops its worker, see destroy_transfer).
    virtual ~HTTPRequest();
    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    // Starts the worker. False when the request failed at once; the listener has then already
    // had on_progress (1.0, "ServerSendFailed") and on_failed.
    bool send_request(const ByteBuffer& body);

    // Stops the transfer and waits for its worker (unless the transfer timed out: its worker is
    // then abandoned and ends by itself). Safe to call more than once.
    void destroy_transfer();
    bool has_transfer() const { return m_impl != nullptr; }

    const String& url() const { return m_url; }
    HTTPRequestListener* listener() const { return m_listener; }
    // Why the transfer failed, in words for a person (such as "Could not connect to server" or
    // "the server answered \"HTTP/1.1 502 Bad Gateway\""): set before on_failed is called.
    const String& failure() const { return m_failure; }
    // Whether the failure was the server's own answer (a status other than 2xx), not a transfer
    // that never got one.
    bool failure_was_answered() const { return m_failure_answered; }
    // The status code of that answer (such as 502), 0 when the failure was not answered.
    int32_t failure_status() const { return m_failure_status; }
    // Whether the transfer failed because the server went silent for the inactivity limit.
    bool failure_timed_out() const { return m_failure_timed_out; }

private:
    friend class HTTPRequestImpl;

    String m_url;
    String m_failure;
    bool m_failure_answered { false };
    int32_t m_failure_status { 0 };
    bool m_failure_timed_out { false };
    HTTPRequestListener* m_listener;
    std::unique_ptr<HTTPRequestImpl> m_impl;
};
