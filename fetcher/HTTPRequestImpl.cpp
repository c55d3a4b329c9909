// The main-thread side of a transfer: set-up, RunL with the header parsing, the timeout and
// destruction. The worker thread is in TransferWorker.

#include "fetcher/HTTPRequestImpl.h"

#include "fetcher/HTTPRequest.h"
#include "fetcher/LogSeconds.h"
#include "runtime/Log.h"

#include <curl/curl.h>

#include <mutex>
#include <string>

namespace {

// Reads an integer the way header values are read: optional white space, an optional sign, at
// least one digit, up to the first non-digit. Values outside 32 bits unsigned do not read.
bool read_header_number(const String& text, size_t& position, uint32_t& out)
{
    size_t i = position;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    size_t first_digit = i;
    uint64_t value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i] - u'0');
        if (value > 0xFFFFFFFFull)
            return false;
        ++i;
    }
    if (i == first_digit || (negative && value != 0))
        return false;
    out = static_cast<uint32_t>(value);
    position = i;
    return true;
}

} // namespace

HTTPRequestImpl::HTTPRequestImpl(HTTPRequest& owner, const String& url, const String& method, const String& agent)
    : m_owner(owner)
    , m_channel(std::make_shared<TransferChannel>())
    , m_worker(m_channel)
    , m_timer(this)
{
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    m_channel->id = id();
    m_channel->method = to_utf8(method);
    m_channel->agent = to_utf8(agent);
    m_channel->target = this;

    // Take the address apart the way the transfer will use it: only http and https with a
    // host name make a transfer.
    CURLU* address = curl_url();
    if (!address)
        return;
    std::string text = to_utf8(url);
    char* scheme = nullptr;
    char* host = nullptr;
    char* full = nullptr;
    if (curl_url_set(address, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK
        && curl_url_get(address, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(address, CURLUPART_HOST, &host, 0) == CURLUE_OK
        && curl_url_get(address, CURLUPART_URL, &full, 0) == CURLUE_OK) {
        std::string_view kind(scheme);
        if ((kind == "http" || kind == "https") && host[0] != '\0') {
            m_channel->url = full;
            m_set_up = true;
        }
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(full);
    curl_url_cleanup(address);
}

void HTTPRequestImpl::set_body(const ByteBuffer& body)
{
    m_channel->body = body;
}

void HTTPRequestImpl::start()
{
    CActiveScheduler::instance().set_active(*this);
    m_channel->expect_report();
    m_worker.start();
    if (!m_timed_out)
        m_timer.start(INACTIVITY_TIMEOUT);
}

void HTTPRequestImpl::continue_worker()
{
    CActiveScheduler::instance().set_active(*this);
    m_channel->expect_report();
    m_channel->signal();
    if (!m_timed_out)
        m_timer.start(INACTIVITY_TIMEOUT);
}

void HTTPRequestImpl::report_failure(const String& status, const String& why)
{
    m_owner.m_failure = why;
    // Copies: the listener may destroy the request, and this object with it, in on_failed.
    HTTPRequest* owner = &m_owner;
    HTTPRequestListener* listener = m_owner.listener();
    String text = status;
    listener->on_progress(owner, 1.0, text);
    listener->on_failed(owner);
}

void HTTPRequestImpl::RunL()
{
    m_timer.stop();
    int32_t message;
    String status;
    ByteBuffer chunk;
    String header_text;
    std::string failure;
    {
        std::lock_guard guard(m_channel->lock);
        failure = m_channel->failure;
        message = m_channel->message;
        status = m_channel->status;
        chunk = std::move(m_channel->chunk);
        header_text = std::move(m_channel->header_text);
    }
    LogStream& log = get_log();
    log << "HTTPRequestImpl::RunL() id=" << id() << " message=" << message << "\n";
    log.flush();
    // A message that was already on its way when the transfer timed out: the listener has had
    // its on_failed, and the worker is gone.
    if (m_timed_out)
        return;

    HTTPRequestListener* listener = m_owner.listener();
    switch (message) {
    case TransferChannel::Chunk:
        if (!listener->on_data(&m_owner, chunk))
            m_chunks.push_back(chunk);
        m_total += chunk.size();
        if (m_content_length != 0)
            listener->on_progress(&m_owner, static_cast<double>(m_total) / m_content_length, status);
        break;
    case TransferChannel::Headers:
        if (!parse_headers(header_text)) {
            // The status line comes first, ended by NUL.
            m_owner.m_failure_answered = true;
            {
                // "HTTP/1.1 502 Bad Gateway": the number after the first space.
                String line = header_text.substr(0, header_text.find(u'\0'));
                size_t position = line.find(u' ');
                int32_t code = 0;
                if (position != String::npos && read_int32(line, ++position, code))
                    m_owner.m_failure_status = code;
            }
            log << "Request id=" << id() << " failed: the server answered \"" << header_text.substr(0, header_text.find(u'\0')) << "\"\n";
            report_failure(status, u"the server answered \"" + header_text.substr(0, header_text.find(u'\0')) + u"\"");
            return;
        }
        break;
    case TransferChannel::Complete: {
        HTTPRequest* owner = &m_owner;
        listener->on_progress(owner, 1.0, status);
        ByteBuffer body;
        if (!m_chunks.empty()) {
            body.reserve(m_total);
            for (const ByteBuffer& part : m_chunks)
                body.append(part);
            m_chunks.clear();
        }
        listener->on_finished(owner, body);
        return;
    }
    default:
        report_failure(status, from_utf8(failure));
        return;
    }
    continue_worker();
}

bool parse_header_text(const String& text, const std::function<void(const String& name, const String& value)>& each)
{
    // The status line: the code follows its first space, and only its first character counts.
    size_t line_end = text.find(u'\0');
    if (line_end == String::npos)
        line_end = text.size();
    size_t space = text.find(u' ');
    bool success = space != String::npos && space + 1 < line_end && text[space + 1] == u'2';

    size_t position = line_end + 1;
    while (position < text.size()) {
        size_t end = text.find(u'\0', position);
        if (end == String::npos)
            end = text.size();
        StringView line(text.data() + position, end - position);
        position = end + 1;
        size_t colon = line.find(u':');
        if (colon == StringView::npos || colon + 1 >= line.size() || line[colon + 1] != u' ')
            continue;
        String name(line.substr(0, colon));
        for (char16_t& unit : name) {
            if (unit >= u'A' && unit <= u'Z')
                unit = static_cast<char16_t>(unit - u'A' + u'a');
        }
        each(name, String(line.substr(colon + 2)));
    }
    return success;
}

bool HTTPRequestImpl::parse_headers(const String& text)
{
    return parse_header_text(text, [this](const String& name, const String& value) { handle_header(name, value); });
}

void HTTPRequestImpl::handle_header(const String& name, const String& value)
{
    get_log() << "HTTP Header " << name << ": " << value << "\n";
    HTTPRequestListener* listener = m_owner.listener();
    if (name == u"content-length" && !m_range_seen) {
        size_t position = 0;
        uint32_t length = 0;
        if (read_header_number(value, position, length)) {
            m_content_length = length;
            listener->on_content_length(&m_owner, length);
            return;
        }
    } else if (name == u"content-range" && value.starts_with(u"bytes")) {
        size_t position = 5;
        uint32_t first = 0, last = 0, total = 0;
        bool well_formed = read_header_number(value, position, first)
            && position < value.size() && value[position++] == u'-'
            && read_header_number(value, position, last)
            && position < value.size() && value[position++] == u'/'
            && read_header_number(value, position, total);
        if (well_formed) {
            m_range_seen = true;
            if (listener->on_range(&m_owner, first, last, total)) {
                m_content_length = last - first + 1;
            } else {
                m_content_length = total;
            }
            return;
        }
    }
    listener->on_header(&m_owner, name, value);
}

void HTTPRequestImpl::DoCancel()
{
    get_log() << "DoCancel id=" << id() << " at " << seconds_now() << "\n";
    // The cancel waits until this object has been notified. Asking the worker to stop makes
    // that happen soon (it answers with message 2) instead of whenever the server next sends.
    m_worker.request_termination();
}

void HTTPRequestImpl::on_timer()
{
    get_log() << "timeout_timer fired at " << seconds_now() << "\n";
    m_timed_out = true;
    m_owner.m_failure_timed_out = true;
    m_worker.abandon();
    report_failure(u"ServerSendFailed", u"no answer for " + from_utf8(std::to_string(static_cast<int>(INACTIVITY_TIMEOUT))) + u" seconds");
    get_log() << "timeout_timer finished at " << seconds_now() << "\n";
}

HTTPRequestImpl::~HTTPRequestImpl()
{
    LogStream& log = get_log();
    log << "~HTTPRequestImpl() id=" << id() << " at " << seconds_now() << "\n";
    log.flush();
    if (m_timed_out) {
        // The abandoned worker never notifies; if it had not done so before it was given up,
        // this object notifies itself so that the cancel below can complete.
        bool notify_self;
        {
            std::lock_guard guard(m_channel->lock);
            notify_self = m_channel->awaiting_report;
            m_channel->awaiting_report = false;
        }
        if (notify_self)
            CActiveScheduler::instance().notify(*this);
    }
    get_log() << "~HTTPRequestImpl() id=" << id() << " before Cancel at " << seconds_now() << "\n";
    CActiveScheduler::instance().Cancel(*this);
    LogStream& after = get_log();
    after << "Request id=" << id() << " after Cancel at " << seconds_now() << "\n";
    after.flush();
    if (!m_timed_out) {
        get_log() << "~HTTPRequestImpl() request_termination at " << seconds_now() << "\n";
        m_worker.request_termination();
        get_log() << "~HTTPRequestImpl() wait_termination at " << seconds_now() << "\n";
        m_worker.join();
        get_log() << "~HTTPRequestImpl() after wait_termination at " << seconds_now() << "\n";
    }
    LogStream& finished = get_log();
    finished << "Wait id=" << id() << " finished at " << seconds_now() << "\n";
    finished.flush();
    // No connection manager here: the release step looks for it and finds nothing.
    get_log() << "Examining cellcore.dll\n";
    m_timer.stop();
    get_log() << "~HTTPRequestImpl() finish at " << seconds_now() << "\n";
}
