/*
 * Holds the caller's side of a transfer and hands the work to an HTTPRequestImpl. The constructor
 * keeps that object only if its set-up succeeded, so a null m_impl is the mark of a bad address
 * that send_request checks. The listener's optional operations get defaults here that decline or
 * ignore what they are offered.
 */
#include "fetcher/HTTPRequest.h"

#include "fetcher/HTTPRequestImpl.h"
#include "fetcher/LogSeconds.h"
#include "runtime/Log.h"

bool HTTPRequestListener::on_data(HTTPRequest*, const ByteBuffer&)
{
    return false;
}

void HTTPRequestListener::on_header(HTTPRequest*, const String&, const String&)
{
}

void HTTPRequestListener::on_content_length(HTTPRequest*, uint32_t)
{
}

bool HTTPRequestListener::on_range(HTTPRequest*, uint32_t, uint32_t, uint32_t)
{
    // Declining makes the transfer expect `total` bytes as its content length, with `first` as the
    // range offset.
    return false;
}

HTTPRequest::HTTPRequest(const String& url, const String& method, HTTPRequestListener* listener, const String& agent)
    : m_url(url)
    , m_listener(listener)
{
    get_log() << "Request constructed at " << seconds_now() << "\n";
    m_impl = std::make_unique<HTTPRequestImpl>(*this, url, method, agent);
    if (!m_impl->is_set_up())
        m_impl.reset();
}

HTTPRequest::~HTTPRequest()
{
    destroy_transfer();
}

void HTTPRequest::destroy_transfer()
{
    m_impl.reset();
}

bool HTTPRequest::send_request(const ByteBuffer& body)
{
    get_log() << "HTTPRequest::send_request 1\n";
    // The request is still used after this call, so the listener must not destroy it here.
    m_listener->on_progress(this, 0.0, u"ServerBusy");
    get_log() << "HTTPRequest::send_request 2\n";
    if (!m_impl) {
        // The listener may destroy the request in on_failed: nothing of it is touched after.
        HTTPRequestListener* listener = m_listener;
        m_failure = u"the address is not an http or https address with a host name";
        listener->on_progress(this, 1.0, u"ServerSendFailed");
        listener->on_failed(this);
        return false;
    }
    get_log() << "HTTPRequest::send_request 3\n";
    // Stored without taking the channel's lock, so it must come before start launches the worker.
    m_impl->set_body(body);
    get_log() << "HTTPRequest::send_request 4\n";
    LogStream& log = get_log();
    log << "Request sent at " << seconds_now() << "\n";
    log.flush();
    m_impl->start();
    return true;
}
