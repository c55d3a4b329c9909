// The HTTP engine in three parts:
//   1. the Channel, shared by the main thread and the worker;
//   2. the worker (TransferWorker): libcurl on its own thread, turning curl's callbacks into
//      the four messages, one at a time, waiting after each one it may continue from;
//   3. the main-thread side (HTTPRequestImpl): set-up, RunL, header parsing, the timeout and
//      destruction.

#include "fetcher/HTTPRequestImpl.h"

#include "fetcher/HTTPRequest.h"
#include "platform/Clock.h"
#include "runtime/Log.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

static double seconds_now()
{
    return static_cast<double>(platform::tick_count()) / 1000.0;
}

// ---------------------------------------------------------------------------------------------
// 1. The channel

struct HTTPRequestImpl::Channel {
    // Fixed before the worker starts; read by the worker only.
    int32_t id { 0 };
    std::string url;
    std::string method;
    std::string agent;
    ByteBuffer body;

    // Set by the main thread to make the worker stop (read in every curl callback).
    std::atomic<bool> terminate { false };
    // Set once, under `lock`, when the main thread gives the worker up at a timeout. From then
    // on the worker reports nothing, logs nothing and only winds itself down.
    std::atomic<bool> abandoned { false };

    std::mutex lock;
    // The wake-up event: auto-reset, not signalled at first.
    std::condition_variable wake_signal;
    bool wake { false };
    // True from the moment the main thread made the object active until the worker notified
    // it: the one stretch in which a report is expected, and allowed.
    bool awaiting_report { false };
    bool worker_finished { false };
    CActive* target { nullptr };

    // The message slot: written by the worker just before it notifies, read by RunL.
    int32_t message { Chunk };
    String status;
    ByteBuffer chunk;
    String header_text;
    // Why the transfer failed, in words, when it did: set by the worker before its Failed message.
    std::string failure;

    void signal()
    {
        std::lock_guard guard(lock);
        wake = true;
        wake_signal.notify_one();
    }
};

// Workers given up at a timeout that have not ended yet.
static std::mutex s_abandoned_lock;
static std::condition_variable s_abandoned_changed;
static int s_abandoned_running = 0;

bool HTTPRequestImpl::wait_for_abandoned_workers(double seconds)
{
    std::unique_lock guard(s_abandoned_lock);
    return s_abandoned_changed.wait_for(guard, std::chrono::duration<double>(seconds),
        [] { return s_abandoned_running == 0; });
}

// ---------------------------------------------------------------------------------------------
// 2. The worker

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

class TransferWorker {
public:
    explicit TransferWorker(std::shared_ptr<HTTPRequestImpl::Channel> channel)
        : m_channel(std::move(channel))
    {
    }

    void run();

private:
    using Channel = HTTPRequestImpl::Channel;

    // A log stream that stays silent once the worker has been abandoned.
    class QuietLog {
    public:
        explicit QuietLog(bool silent) : m_silent(silent) {}
        template<typename T> QuietLog& operator<<(const T& value)
        {
            if (!m_silent)
                get_log() << value;
            return *this;
        }
        void flush()
        {
            if (!m_silent)
                get_log().flush();
        }

    private:
        bool m_silent;
    };
    QuietLog log() const { return QuietLog(m_channel->abandoned.load()); }

    // Puts a message into the slot and notifies the main thread. False when no report is
    // expected any more (the worker was abandoned, or has nobody waiting for it).
    bool report(int32_t message, const char16_t* status, ByteBuffer chunk = {}, String header_text = {});
    // Waits for the wake-up event; false when the worker was abandoned meanwhile.
    bool wait();
    bool report_and_wait(int32_t message, const char16_t* status, ByteBuffer chunk = {}, String header_text = {})
    {
        return report(message, status, std::move(chunk), std::move(header_text)) && wait();
    }
    void report_failure(const std::string& why)
    {
        {
            std::lock_guard guard(m_channel->lock);
            m_channel->failure = why;
        }
        report(HTTPRequestImpl::Failed, u"ServerSendFailed");
    }
    // Ends the transfer because of the answer's header, saying so in the log and to the listener.
    void header_too_large(const std::string& how)
    {
        m_ended = true;
        log() << "Request id=" << m_channel->id << " header " << how.c_str() << " at " << seconds_now() << "\n";
        report_failure("the answer's header is " + how);
    }
    // The main thread asked the worker to stop. If it waits for a message (it is cancelling the
    // transfer) it gets message 2 with the status text unchanged; otherwise the worker just ends.
    void stop_on_request() { report(HTTPRequestImpl::Failed, nullptr); }

    // Headers message (when there are headers) and the first, empty chunk. False when the
    // transfer ends here.
    bool deliver_headers();
    // Hands body bytes over in chunks of at most CHUNK_SIZE. False when the transfer ends here.
    bool hand_over(const char* bytes, size_t length);

    static size_t on_header_line(char* bytes, size_t size, size_t count, void* worker);
    static size_t on_body(char* bytes, size_t size, size_t count, void* worker);
    static int on_curl_progress(void* worker, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    std::shared_ptr<Channel> m_channel;
    CURL* m_curl { nullptr };
    // The response's raw header lines, each ended by NUL, for the response being received;
    // started anew at every status line (an interim or a redirect response came before).
    std::string m_header_bytes;
    bool m_redirect_pending { false };
    bool m_headers_delivered { false };
    // Set when a callback has ended the transfer: curl is being aborted and nothing more is
    // reported.
    bool m_ended { false };
    uint32_t m_total { 0 };
};

bool TransferWorker::report(int32_t message, const char16_t* status, ByteBuffer chunk, String header_text)
{
    std::lock_guard guard(m_channel->lock);
    if (m_channel->abandoned || !m_channel->awaiting_report)
        return false;
    m_channel->message = message;
    if (status)
        m_channel->status = status;
    m_channel->chunk = std::move(chunk);
    if (message == HTTPRequestImpl::Headers)
        m_channel->header_text = std::move(header_text);
    m_channel->awaiting_report = false;
    // Under the channel's lock, so that the main thread cannot abandon the worker and destroy
    // the target between the check above and this call.
    CActiveScheduler::instance().notify(*m_channel->target);
    return true;
}

bool TransferWorker::wait()
{
    std::unique_lock guard(m_channel->lock);
    m_channel->wake_signal.wait(guard, [this] { return m_channel->wake || m_channel->abandoned; });
    m_channel->wake = false;
    return !m_channel->abandoned;
}

bool TransferWorker::deliver_headers()
{
    m_headers_delivered = true;
    int32_t id = m_channel->id;
    if (!m_header_bytes.empty()) {
        if (!report_and_wait(HTTPRequestImpl::Headers, u"ServerBusy", {}, widen(m_header_bytes)))
            return false;
        if (m_channel->terminate) {
            stop_on_request();
            return false;
        }
    }
    if (!report(HTTPRequestImpl::Chunk, u"ServerBusy"))
        return false;
    log() << "HTTPRequestImpl::RunL before data cycle\n";
    if (!wait())
        return false;
    if (m_channel->terminate) {
        log() << "Request id=" << id << " Break at " << seconds_now() << "\n";
        stop_on_request();
        return false;
    }
    return true;
}

bool TransferWorker::hand_over(const char* bytes, size_t length)
{
    int32_t id = m_channel->id;
    while (length > 0) {
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(length, HTTPRequestImpl::CHUNK_SIZE));
        if (m_total + static_cast<uint64_t>(n) > HTTPRequestImpl::MAX_BODY_SIZE) {
            log() << "Request id=" << id << " body larger than " << static_cast<int32_t>(HTTPRequestImpl::MAX_BODY_SIZE)
                  << " bytes at " << seconds_now() << "\n";
            report_failure("the answer is larger than " + std::to_string(HTTPRequestImpl::MAX_BODY_SIZE) + " bytes");
            return false;
        }
        log() << "Request id=" << id << " data {" << static_cast<int32_t>(n) << "}available at " << seconds_now() << "\n";
        if (!report_and_wait(HTTPRequestImpl::Chunk, u"ServerBusy", ByteBuffer(bytes, n)))
            return false;
        m_total += n;
        bytes += n;
        length -= n;
        if (m_channel->terminate) {
            log() << "Request id=" << id << " Break at " << seconds_now() << "\n";
            stop_on_request();
            return false;
        }
    }
    return true;
}

size_t TransferWorker::on_header_line(char* bytes, size_t size, size_t count, void* context)
{
    auto* worker = static_cast<TransferWorker*>(context);
    size_t length = size * count;
    if (worker->m_ended)
        return 0;
    // Trailers of a chunked body arrive after the body; they are not part of the header text.
    if (worker->m_headers_delivered)
        return length;
    std::string_view line(bytes, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        worker->m_header_bytes.clear();
        worker->m_redirect_pending = false;
    }
    if (worker->m_header_bytes.size() + line.size() + 1 > HTTPRequestImpl::MAX_HEADER_SIZE) {
        worker->header_too_large("larger than " + std::to_string(HTTPRequestImpl::MAX_HEADER_SIZE) + " bytes");
        return 0;
    }
    worker->m_header_bytes.append(line);
    worker->m_header_bytes.push_back('\0');
    if (line.size() >= 9 && std::equal(line.begin(), line.begin() + 9, "location:", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
        worker->m_redirect_pending = true;
    if (!line.empty())
        return length;

    // The end of one response's headers. An interim (1xx) response and a redirect that curl
    // follows are followed by another response; any other one is the answer.
    long status = 0;
    curl_easy_getinfo(worker->m_curl, CURLINFO_RESPONSE_CODE, &status);
    bool interim = status >= 100 && status < 200;
    bool followed = status >= 300 && status < 400 && worker->m_redirect_pending;
    if (interim || followed)
        return length;
    if (!worker->deliver_headers()) {
        worker->m_ended = true;
        return 0;
    }
    return length;
}

size_t TransferWorker::on_body(char* bytes, size_t size, size_t count, void* context)
{
    auto* worker = static_cast<TransferWorker*>(context);
    size_t length = size * count;
    if (worker->m_ended)
        return 0;
    if (!worker->m_headers_delivered && !worker->deliver_headers()) {
        worker->m_ended = true;
        return 0;
    }
    if (!worker->hand_over(bytes, length)) {
        worker->m_ended = true;
        return 0;
    }
    return length;
}

int TransferWorker::on_curl_progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // libcurl calls this often, also while the connection is idle: the way a worker whose
    // transfer was stopped or abandoned gets out of a blocking call soon.
    auto* worker = static_cast<TransferWorker*>(context);
    return worker->m_channel->terminate || worker->m_channel->abandoned ? 1 : 0;
}

void TransferWorker::run()
{
    int32_t id = m_channel->id;
    log() << "HTTPRequestImpl::run() id=" << id << " 1\n";
    // This system has no connection manager to ask for a data connection: the worker looks for
    // it, finds nothing and sends directly.
    log() << "Examining cellcore.dll\n";

    m_curl = curl_easy_init();
    if (!m_curl) {
        report_failure("libcurl could not be set up");
        return;
    }
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(m_curl, CURLOPT_URL, m_channel->url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_USERAGENT, m_channel->agent.c_str());
    curl_easy_setopt(m_curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_curl, CURLOPT_PROXY, ""); // direct access, whatever the environment says
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, HTTPRequestImpl::MAX_REDIRECTS);
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, HTTPRequestImpl::OVERALL_TIMEOUT_SECONDS);
    curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HTTPRequestImpl::MAX_BODY_SIZE));
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &TransferWorker::on_header_line);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &TransferWorker::on_body);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &TransferWorker::on_curl_progress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    const std::string& method = m_channel->method;
    if (method == "GET") {
        curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
    } else {
        if (method == "POST" || !m_channel->body.is_empty()) {
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(m_channel->body.size()));
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, m_channel->body.data());
        }
        curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    CURLcode result = curl_easy_perform(m_curl);
    if (!m_ended) {
        if (m_channel->terminate) {
            // Stopped from the progress callback while the main thread cancels the transfer.
            log() << "Request id=" << id << " Break at " << seconds_now() << "\n";
            stop_on_request();
        } else if (result == CURLE_OK) {
            if (m_headers_delivered || deliver_headers()) {
                log() << "Request id=" << id << " Success at " << seconds_now() << "\n";
                report(HTTPRequestImpl::Complete, u"ServerSuccess");
            }
        } else if (result == CURLE_OUT_OF_MEMORY && !m_headers_delivered && !m_channel->abandoned) {
            // libcurl refuses one header line over its own limit with "Out of memory", before
            // the line reaches on_header_line.
            header_too_large("larger than libcurl takes (a line of over " + std::to_string(CURL_MAX_HTTP_HEADER) + " bytes)");
        } else if (!m_channel->abandoned) {
            if (m_headers_delivered)
                log() << "Request id=" << id << " Failed 2 at " << seconds_now() << "\n";
            log() << "Request id=" << id << " curl error " << static_cast<int32_t>(result) << ": "
                  << (error_text[0] ? error_text : curl_easy_strerror(result)) << "\n";
            report_failure(error_text[0] ? error_text : curl_easy_strerror(result));
        }
    }
    curl_easy_cleanup(m_curl);
    m_curl = nullptr;
}

void run_worker(std::shared_ptr<HTTPRequestImpl::Channel> channel)
{
    {
        TransferWorker worker(channel);
        worker.run();
    }
    bool was_abandoned;
    {
        std::lock_guard guard(channel->lock);
        channel->worker_finished = true;
        was_abandoned = channel->abandoned;
    }
    channel.reset();
    if (was_abandoned) {
        std::lock_guard guard(s_abandoned_lock);
        --s_abandoned_running;
        s_abandoned_changed.notify_all();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// 3. The main-thread side

HTTPRequestImpl::HTTPRequestImpl(HTTPRequest& owner, const String& url, const String& method, const String& agent)
    : m_owner(owner)
    , m_channel(std::make_shared<Channel>())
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
    {
        std::lock_guard guard(m_channel->lock);
        m_channel->awaiting_report = true;
    }
    if (!m_worker.joinable()) {
        m_channel->terminate = false;
        m_worker = std::thread(run_worker, m_channel);
    }
    if (!m_timed_out)
        m_timer.start(INACTIVITY_TIMEOUT);
}

void HTTPRequestImpl::continue_worker()
{
    CActiveScheduler::instance().set_active(*this);
    {
        std::lock_guard guard(m_channel->lock);
        m_channel->awaiting_report = true;
    }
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
    case Chunk:
        if (!listener->on_data(&m_owner, chunk))
            m_chunks.push_back(chunk);
        m_total += chunk.size();
        if (m_content_length != 0)
            listener->on_progress(&m_owner, static_cast<double>(m_total) / m_content_length, status);
        break;
    case Headers:
        if (!parse_headers(header_text)) {
            // The status line comes first, ended by NUL.
            m_owner.m_failure_answered = true;
            log << "Request id=" << id() << " failed: the server answered \"" << header_text.substr(0, header_text.find(u'\0')) << "\"\n";
            report_failure(status, u"the server answered \"" + header_text.substr(0, header_text.find(u'\0')) + u"\"");
            return;
        }
        break;
    case Complete: {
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
                m_range_offset = 0;
            } else {
                m_content_length = total;
                m_range_offset = first;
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
    m_channel->terminate = true;
    m_channel->signal();
}

void HTTPRequestImpl::abandon_worker()
{
    {
        std::lock_guard guard(m_channel->lock);
        // Counted under the channel's lock, so the worker, which reads `abandoned` under the
        // same lock when it finishes, takes itself off the count exactly when it was put on.
        if (!m_channel->worker_finished && m_worker.joinable()) {
            std::lock_guard count_guard(s_abandoned_lock);
            ++s_abandoned_running;
        }
        m_channel->abandoned = true;
        m_channel->wake = true;
        m_channel->wake_signal.notify_one();
    }
    if (m_worker.joinable())
        m_worker.detach();
}

void HTTPRequestImpl::on_timer()
{
    get_log() << "timeout_timer fired at " << seconds_now() << "\n";
    m_timed_out = true;
    abandon_worker();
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
        m_channel->terminate = true;
        m_channel->signal();
        get_log() << "~HTTPRequestImpl() wait_termination at " << seconds_now() << "\n";
        if (m_worker.joinable())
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
