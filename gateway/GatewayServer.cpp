#include "gateway/GatewayServer.h"
#include "gateway/ServiceSocket.h"

#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

GatewayServer::GatewayServer(FeedGateway& gateway, std::FILE* log, int threads)
    : m_gateway(gateway)
    , m_log(log)
    , m_server(make_server_that_adopts())
{
    std::size_t count = threads < 1 ? 1 : static_cast<std::size_t>(threads);
    m_server->new_task_queue = [count] { return new httplib::ThreadPool(count); };
    // The library keeps the address reusable by default; these options replace its own, so
    // they set that again, and note the socket so that bind() can widen its backlog.
    m_server->set_socket_options([this](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        m_socket = socket;
    });
    m_server->set_keep_alive_timeout(5);
    m_server->set_read_timeout(10);
    m_server->set_write_timeout(10);
    m_server->set_payload_max_length(64 * 1024);
    install_routes();
}

GatewayServer::~GatewayServer() = default;

void GatewayServer::install_routes()
{
    m_server->Get("/forecastrss", [this](const httplib::Request& request, httplib::Response& response) {
        // Exactly one p and one u; a repeated key is as unknown as a missing one.
        bool single = request.get_param_value_count("p") == 1 && request.get_param_value_count("u") == 1;
        FeedResponse answer = single ? m_gateway.forecast(request.get_param_value("p"), request.get_param_value("u"))
                                     : FeedResponse { 404, "text/plain; charset=UTF-8", "Unknown city code\n" };
        response.status = answer.status;
        if (answer.status == 503)
            response.set_header("Retry-After", "60");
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

bool GatewayServer::bind(const std::string& host, int port)
{
    m_socket = -1;
    if (port == 0) {
        m_port = m_server->bind_to_any_port(host);
        if (m_port <= 0)
            return false;
    } else {
        if (!m_server->bind_to_port(host, port))
            return false;
        m_port = port;
    }
    // The library listens with a backlog of five; many fetchers connecting at once would see
    // refused or retried connections. Listening again on the same socket only widens the queue.
    if (m_socket >= 0)
        ::listen(m_socket, SOMAXCONN);
    return true;
}

void GatewayServer::adopt(int listening_socket)
{
    adopt_listening_socket(*m_server, listening_socket);
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    m_port = 0;
    if (getsockname(listening_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        if (address.ss_family == AF_INET)
            m_port = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            m_port = ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
}

std::chrono::steady_clock::duration GatewayServer::idle_for() const
{
    return std::chrono::steady_clock::now() - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_last_request.load()));
}

bool GatewayServer::run()
{
    m_in_run = true;
    bool served = m_stop_requested || m_server->listen_after_bind();
    m_in_run = false;
    // A failure that races with a stop is still the stop the caller asked for.
    return served || m_stop_requested;
}

void GatewayServer::stop()
{
    m_stop_requested = true;
    // The library forgets a stop that comes before its accept loop runs; when run() has begun
    // but the loop has not, wait for the loop. A run() that has not begun sees the request.
    while (m_in_run && !m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_server->stop();
}
