#include "gateway/GatewayServer.h"

#include "gateway/ConditionalRequest.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>

namespace {

// A strong entity tag: the body's 64-bit FNV-1a hash. The same feed gets the same tag from
// every gateway instance.
std::string entity_tag(const std::string& body)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : body) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
    return text;
}

// Whether a conditional GET already has this feed (see is_not_modified_by).
bool is_not_modified(const httplib::Request& request, const std::string& tag, std::chrono::system_clock::time_point fetched)
{
    auto header = [&request](const char* name) {
        return request.has_header(name) ? std::optional<std::string>(request.get_header_value(name)) : std::nullopt;
    };
    return is_not_modified_by(header("If-None-Match"), header("If-Modified-Since"), tag, fetched);
}

}

// The library's request handling on a request that has already arrived whole: it reads from
// the request's bytes and writes the answer through the connection.
class RequestRunner final : public httplib::Server {
public:
    // True when the connection may carry another request.
    bool run(ArrivedRequest& arrived)
    {
        ArrivedStream stream(arrived);
        bool connection_closed = false;
        bool answered = process_request(stream, arrived.close_after, connection_closed, nullptr);
        return answered && !connection_closed;
    }

private:
    class ArrivedStream final : public httplib::Stream {
    public:
        explicit ArrivedStream(ArrivedRequest& arrived) : m_arrived(arrived) { }
        bool is_readable() const override { return m_read < m_arrived.request.size(); }
        bool is_writable() const override { return m_writable; }
        ssize_t read(char* bytes, size_t size) override
        {
            size_t count = std::min(size, m_arrived.request.size() - m_read);
            std::copy_n(m_arrived.request.data() + m_read, count, bytes);
            m_read += count;
            return static_cast<ssize_t>(count);
        }
        ssize_t write(const char* bytes, size_t size) override
        {
            m_writable = m_writable && m_arrived.write(bytes, size);
            return m_writable ? static_cast<ssize_t>(size) : -1;
        }
        void get_remote_ip_and_port(std::string& ip, int& port) const override
        {
            ip = m_arrived.remote_address;
            port = m_arrived.remote_port;
        }
        void get_local_ip_and_port(std::string& ip, int& port) const override
        {
            ip = m_arrived.local_address;
            port = m_arrived.local_port;
        }
        // The library would refuse a descriptor above the select() limit; it never waits on this
        // one itself, so it is not handed out.
        socket_t socket() const override { return INVALID_SOCKET; }

    private:
        ArrivedRequest& m_arrived;
        size_t m_read { 0 };
        bool m_writable { true };
    };
};

GatewayServer::GatewayServer(FeedGateway& gateway, std::FILE* log, int threads, std::size_t max_per_client)
    : m_gateway(gateway)
    , m_log(log)
    , m_server(std::make_unique<RequestRunner>())
{
    m_limits.per_client = max_per_client;
    const ConnectionLimits limits = m_limits;
    // The answers say how long a kept-alive connection may wait for its next request.
    m_server->set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.head_deadline).count());
    m_server->set_keep_alive_max_count(limits.requests_per_connection);
    m_server->set_payload_max_length(limits.max_body);
    install_routes();
    m_connections = std::make_unique<ConnectionServer>(
        [this](ArrivedRequest& request) { return m_server->run(request); },
        [this](const std::string& client, const std::string& request_line, int status, std::size_t bytes) {
            m_log.write(client, request_line, status, bytes);
        },
        threads, limits);
    m_connections->set_quick_handler([this](const QuickRequest& request) { return ready_answer(request); });
}

GatewayServer::~GatewayServer() = default;

void GatewayServer::install_routes()
{
    m_server->Get("/forecastrss", [this](const httplib::Request& request, httplib::Response& response) {
        // Exactly one p and one u; a repeated key is as unknown as a missing one.
        bool single = request.get_param_value_count("p") == 1 && request.get_param_value_count("u") == 1;
        FeedResponse answer = single ? m_gateway.forecast(request.get_param_value("p"), request.get_param_value("u"))
                                     : FeedResponse { 404, "text/plain; charset=UTF-8", "Unknown city code\n" };
        response.set_header("Date", http_date(std::chrono::system_clock::now()));
        if (answer.status != 200) {
            response.status = answer.status;
            response.set_header("Cache-Control", "no-store");
            if (answer.status == 503)
                response.set_header("Retry-After", "60");
            response.set_content(answer.body, answer.content_type.c_str());
            return;
        }
        // A cache in front may keep the feed as long as the gateway itself would, and revalidate
        // it with a conditional request afterwards.
        std::string tag = entity_tag(answer.body);
        response.set_header("Cache-Control", "max-age=" + std::to_string(answer.fresh_for.count()));
        response.set_header("Last-Modified", http_date(answer.fetched));
        response.set_header("ETag", tag);
        if (is_not_modified(request, tag, answer.fetched)) {
            response.status = 304;
            return;
        }
        response.status = 200;
        response.set_content(answer.body, answer.content_type.c_str());
    });
    m_server->Get("/health", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(m_gateway.health(), "application/json");
    });
    // The two paths answer GET (and HEAD) only; any other method is told so, with the methods
    // that work.
    for (const char* path : { "/forecastrss", "/health" }) {
        auto not_allowed = [](const httplib::Request&, httplib::Response& response) {
            response.status = 405;
            response.set_header("Allow", "GET, HEAD");
            response.set_content("Method not allowed: use GET\n", "text/plain; charset=UTF-8");
        };
        m_server->Post(path, not_allowed);
        m_server->Put(path, not_allowed);
        m_server->Patch(path, not_allowed);
        m_server->Delete(path, not_allowed);
        m_server->Options(path, not_allowed);
    }
    // Every other path (and method) is not ours.
    m_server->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            response.set_content(response.status == 404 ? "Not found\n" : "Bad request\n", "text/plain; charset=UTF-8");
    });
    m_server->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        std::string line = request.method + " " + request.target + " " + request.version;
        m_log.write(request.remote_addr, line, response.status, response.body.size());
        m_last_request = std::chrono::steady_clock::now().time_since_epoch().count();
    });
}

namespace {

// Whether the header lines of a request (after its request line, up to and with the empty
// line that ends them, and nothing after: no body) are all of the plain kind that changes
// nothing in a feed's answer. Anything else (a conditional request, compression, "Connection:
// close", a line a parser would refuse) goes to the full request handling.
bool plain_headers(std::string_view lines)
{
    static constexpr std::string_view harmless[] = { "host", "user-agent", "accept", "accept-language", "cache-control",
        "pragma" };
    for (;;) {
        const std::size_t end = lines.find("\r\n");
        if (end == std::string_view::npos)
            return false;
        if (end == 0)
            return lines.size() == 2;
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end + 2);
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos)
            return false;
        char name[20];
        if (colon >= sizeof name)
            return false;
        for (std::size_t i = 0; i < colon; ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (!(std::isalnum(c) || c == '-'))
                return false;
            name[i] = static_cast<char>(std::tolower(c));
        }
        const std::string_view lower(name, colon);
        if (std::find(std::begin(harmless), std::end(harmless), lower) == std::end(harmless))
            return false;
        for (char c : line.substr(colon + 1)) {
            const unsigned char byte = static_cast<unsigned char>(c);
            if (byte < 0x20 && byte != '\t')
                return false;
        }
    }
}

}

const std::string* GatewayServer::ready_answer(const QuickRequest& quick)
{
    // Exactly "GET /forecastrss?p=CODE&u=c HTTP/1.1" (or u=f), then plain headers.
    static constexpr std::string_view start = "GET /forecastrss?p=", version = " HTTP/1.1\r\n";
    const std::string_view request = quick.request;
    const std::size_t code_at = start.size(), unit_at = code_at + 8 + 3, version_at = unit_at + 1;
    if (!request.starts_with(start) || request.size() < version_at + version.size()
        || request.compare(code_at + 8, 3, "&u=") != 0 || (request[unit_at] != 'c' && request[unit_at] != 'f')
        || request.compare(version_at, version.size(), version) != 0
        || !plain_headers(request.substr(version_at + version.size())))
        return nullptr;
    const std::string_view code = request.substr(code_at, 8);
    const std::string_view unit = request.substr(unit_at, 1);
    std::uint64_t key = 0;
    std::memcpy(&key, code.data(), sizeof key);
    auto& ready_for_unit = m_ready[unit == "c" ? 0 : 1];

    const auto now = std::chrono::system_clock::now();
    const auto clock = m_gateway.clock();
    const std::time_t second = std::chrono::system_clock::to_time_t(now), clock_second = std::chrono::system_clock::to_time_t(clock);
    auto found = ready_for_unit.find(key);
    if (found == ready_for_unit.end() || found->second.second != second || found->second.clock_second != clock_second
        || clock >= found->second.fresh_until) {
        // Made again from the cache, only while it holds the feed fresh: the upstream is
        // the workers' business.
        std::optional<FeedResponse> answer = m_gateway.fresh_forecast(code, unit);
        if (!answer)
            return nullptr;
        ReadyAnswer& ready = ready_for_unit[key];
        // The headers cpp-httplib writes for the same answer, in its order.
        ready.bytes = "HTTP/1.1 200 OK\r\nCache-Control: max-age=" + std::to_string(answer->fresh_for.count())
            + "\r\nContent-Length: " + std::to_string(answer->body.size()) + "\r\nContent-Type: " + answer->content_type
            + "\r\nDate: " + http_date(now) + "\r\nETag: " + entity_tag(answer->body) + "\r\nKeep-Alive: timeout="
            + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_limits.head_deadline).count())
            + ", max=" + std::to_string(m_limits.requests_per_connection) + "\r\nLast-Modified: " + http_date(answer->fetched)
            + "\r\n\r\n" + answer->body;
        ready.body_size = answer->body.size();
        ready.second = second;
        ready.clock_second = clock_second;
        ready.fresh_until = clock + answer->fresh_for;
        found = ready_for_unit.find(key);
    }
    m_log.write(quick.remote_address, request.substr(0, version_at + version.size() - 2), 200, found->second.body_size);
    m_last_request = std::chrono::steady_clock::now().time_since_epoch().count();
    return &found->second.bytes;
}

bool GatewayServer::bind(const std::string& host, int port)
{
    if (!m_connections->bind(host, port))
        return false;
    m_port = m_connections->port();
    return true;
}

void GatewayServer::adopt(int listening_socket)
{
    m_connections->adopt(listening_socket);
    m_port = m_connections->port();
}

std::chrono::steady_clock::duration GatewayServer::idle_for() const
{
    return std::chrono::steady_clock::now() - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_last_request.load()));
}

bool GatewayServer::run()
{
    return m_connections->run();
}

void GatewayServer::stop()
{
    m_connections->stop();
}
