// The worker thread of a transfer, in three parts:
//   1. the channel's wake-up event and the count of abandoned workers;
//   2. the transfer (CurlTransfer): libcurl on the worker thread, turning curl's callbacks into
//      the four messages, one at a time, waiting after each one it may continue from;
//   3. the main thread's handle (TransferWorker): start, termination, join and abandon.

#include "fetcher/TransferWorker.h"

#include "fetcher/LogSeconds.h"
#include "platform/FileSystem.h"
#include "runtime/ActiveObject.h"
#include "runtime/Log.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <string_view>
#include <sys/socket.h>

// ---------------------------------------------------------------------------------------------
// 1. The channel and the abandoned workers

void TransferChannel::signal()
{
    std::lock_guard guard(lock);
    wake = true;
    wake_signal.notify_one();
}

void TransferChannel::expect_report()
{
    std::lock_guard guard(lock);
    awaiting_report = true;
}

// Workers given up at a timeout that have not ended yet.
static std::mutex s_abandoned_lock;
static std::condition_variable s_abandoned_changed;
static int s_abandoned_running = 0;

bool TransferWorker::wait_for_abandoned_workers(double seconds)
{
    std::unique_lock guard(s_abandoned_lock);
    return s_abandoned_changed.wait_for(guard, std::chrono::duration<double>(seconds),
        [] { return s_abandoned_running == 0; });
}

// ---------------------------------------------------------------------------------------------
// 2. The transfer

namespace {

// What the worker thread runs: one libcurl transfer, reported to the main thread.
class CurlTransfer {
public:
    explicit CurlTransfer(std::shared_ptr<TransferChannel> channel)
        : m_channel(std::move(channel))
    {
    }

    void run();

private:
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
        report(TransferChannel::Failed, u"ServerSendFailed");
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
    void stop_on_request() { report(TransferChannel::Failed, nullptr); }

    // Headers message (when there are headers) and the first, empty chunk. False when the
    // transfer ends here.
    bool deliver_headers();
    // Hands body bytes over in chunks of at most CHUNK_SIZE. False when the transfer ends here.
    bool hand_over(const char* bytes, size_t length);

    static size_t on_header_line(char* bytes, size_t size, size_t count, void* worker);
    static size_t on_body(char* bytes, size_t size, size_t count, void* worker);
    static int on_curl_progress(void* worker, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static curl_socket_t open_socket(void* worker, curlsocktype purpose, curl_sockaddr* address);

    std::shared_ptr<TransferChannel> m_channel;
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
    // errno of the last socket that could not be made (libcurl reports only "Couldn't connect").
    int m_socket_error { 0 };
};

bool CurlTransfer::report(int32_t message, const char16_t* status, ByteBuffer chunk, String header_text)
{
    std::lock_guard guard(m_channel->lock);
    if (m_channel->abandoned || !m_channel->awaiting_report)
        return false;
    m_channel->message = message;
    if (status)
        m_channel->status = status;
    m_channel->chunk = std::move(chunk);
    if (message == TransferChannel::Headers)
        m_channel->header_text = std::move(header_text);
    m_channel->awaiting_report = false;
    // Under the channel's lock, so that the main thread cannot abandon the worker and destroy
    // the target between the check above and this call.
    CActiveScheduler::instance().notify(*m_channel->target);
    return true;
}

bool CurlTransfer::wait()
{
    std::unique_lock guard(m_channel->lock);
    m_channel->wake_signal.wait(guard, [this] { return m_channel->wake || m_channel->abandoned; });
    m_channel->wake = false;
    return !m_channel->abandoned;
}

bool CurlTransfer::deliver_headers()
{
    m_headers_delivered = true;
    int32_t id = m_channel->id;
    if (!m_header_bytes.empty()) {
        if (!report_and_wait(TransferChannel::Headers, u"ServerBusy", {}, widen(m_header_bytes)))
            return false;
        if (m_channel->terminate) {
            stop_on_request();
            return false;
        }
    }
    if (!report(TransferChannel::Chunk, u"ServerBusy"))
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

bool CurlTransfer::hand_over(const char* bytes, size_t length)
{
    int32_t id = m_channel->id;
    while (length > 0) {
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(length, TransferWorker::CHUNK_SIZE));
        if (m_total + static_cast<uint64_t>(n) > TransferWorker::MAX_BODY_SIZE) {
            log() << "Request id=" << id << " body larger than " << static_cast<int32_t>(TransferWorker::MAX_BODY_SIZE)
                  << " bytes at " << seconds_now() << "\n";
            report_failure("the answer is larger than " + std::to_string(TransferWorker::MAX_BODY_SIZE) + " bytes");
            return false;
        }
        log() << "Request id=" << id << " data {" << static_cast<int32_t>(n) << "}available at " << seconds_now() << "\n";
        if (!report_and_wait(TransferChannel::Chunk, u"ServerBusy", ByteBuffer(bytes, n)))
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

size_t CurlTransfer::on_header_line(char* bytes, size_t size, size_t count, void* context)
{
    auto* worker = static_cast<CurlTransfer*>(context);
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
    if (worker->m_header_bytes.size() + line.size() + 1 > TransferWorker::MAX_HEADER_SIZE) {
        worker->header_too_large("larger than " + std::to_string(TransferWorker::MAX_HEADER_SIZE) + " bytes");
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

size_t CurlTransfer::on_body(char* bytes, size_t size, size_t count, void* context)
{
    auto* worker = static_cast<CurlTransfer*>(context);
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

int CurlTransfer::on_curl_progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // libcurl calls this often, also while the connection is idle: the way a worker whose
    // transfer was stopped or abandoned gets out of a blocking call soon.
    auto* worker = static_cast<CurlTransfer*>(context);
    return worker->m_channel->terminate || worker->m_channel->abandoned ? 1 : 0;
}

curl_socket_t CurlTransfer::open_socket(void* context, curlsocktype, curl_sockaddr* address)
{
    curl_socket_t fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd == CURL_SOCKET_BAD)
        static_cast<CurlTransfer*>(context)->m_socket_error = errno;
    return fd;
}

void CurlTransfer::run()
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
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, TransferWorker::MAX_REDIRECTS);
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, TransferWorker::OVERALL_TIMEOUT_SECONDS);
    curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(TransferWorker::MAX_BODY_SIZE));
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &CurlTransfer::on_header_line);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlTransfer::on_body);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::on_curl_progress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETFUNCTION, &CurlTransfer::open_socket);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETDATA, this);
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
                report(TransferChannel::Complete, u"ServerSuccess");
            }
        } else if (result == CURLE_OUT_OF_MEMORY && !m_headers_delivered && !m_channel->abandoned) {
            // libcurl refuses one header line over its own limit with "Out of memory", before
            // the line reaches on_header_line.
            header_too_large("larger than libcurl takes (a line of over " + std::to_string(CURL_MAX_HTTP_HEADER) + " bytes)");
        } else if (!m_channel->abandoned) {
            if (m_headers_delivered)
                log() << "Request id=" << id << " Failed 2 at " << seconds_now() << "\n";
            std::string why = error_text[0] ? error_text : curl_easy_strerror(result);
            // A process out of descriptors cannot connect, and is named as what it is.
            if (result == CURLE_COULDNT_CONNECT && m_socket_error != 0)
                why = "no socket for the connection: " + platform::describe_error(m_socket_error);
            log() << "Request id=" << id << " curl error " << static_cast<int32_t>(result) << ": " << why.c_str() << "\n";
            report_failure(why);
        }
    }
    curl_easy_cleanup(m_curl);
    m_curl = nullptr;
}

// The worker thread: the transfer, then its end noted in the channel and, for a worker that
// was given up, in the count of abandoned workers.
void run_worker(std::shared_ptr<TransferChannel> channel)
{
    {
        CurlTransfer transfer(channel);
        transfer.run();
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
// 3. The main thread's handle

TransferWorker::TransferWorker(std::shared_ptr<TransferChannel> channel)
    : m_channel(std::move(channel))
{
}

void TransferWorker::start()
{
    if (m_thread.joinable())
        return;
    m_channel->terminate = false;
    m_thread = std::thread(run_worker, m_channel);
}

void TransferWorker::request_termination()
{
    m_channel->terminate = true;
    m_channel->signal();
}

void TransferWorker::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void TransferWorker::abandon()
{
    {
        std::lock_guard guard(m_channel->lock);
        // Counted under the channel's lock, so the worker, which reads `abandoned` under the
        // same lock when it finishes, takes itself off the count exactly when it was put on.
        if (!m_channel->worker_finished && m_thread.joinable()) {
            std::lock_guard count_guard(s_abandoned_lock);
            ++s_abandoned_running;
        }
        m_channel->abandoned = true;
        m_channel->wake = true;
        m_channel->wake_signal.notify_one();
    }
    if (m_thread.joinable())
        m_thread.detach();
}
