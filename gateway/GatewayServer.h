#pragma once
// The HTTP side of the gateway: GET /forecastrss and GET /health, with one common-log-format
// line per request. The connections are kept by GatewayServerConnections (deadlines, caps,
// keep-alive), which hands each request that has fully arrived to a worker; cpp-httplib then
// parses it, routes it and writes the answer. The plain request for a feed the cache holds
// fresh is answered by the connections themselves, from answer bytes kept ready: the same
// bytes the worker would send, made again when the second of their Date changes.

#include "gateway/AccessLog.h"
#include "gateway/FeedGateway.h"
#include "gateway/GatewayServerConnections.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>

class RequestRunner;

class GatewayServer {
public:
    // `threads` requests are served at once; more wait for a free thread. Requests that have
    // not fully arrived take no thread.
    // `max_per_client`: connections one client address may hold (0: any number); loopback
    // peers are not counted.
    GatewayServer(FeedGateway& gateway, std::FILE* log = stderr, int threads = 64, std::size_t max_per_client = 64);
    ~GatewayServer();
    GatewayServer(const GatewayServer&) = delete;
    GatewayServer& operator=(const GatewayServer&) = delete;

    // Binds the address; port 0 picks a free port (see port()). False when it cannot bind.
    bool bind(const std::string& host, int port);
    int port() const { return m_port; }
    // Serves on a socket that is already bound and listening (one the service manager passed)
    // instead of binding; the server owns it from here on.
    void adopt(int listening_socket);

    // The time since the last request was answered (or since the server was made).
    std::chrono::steady_clock::duration idle_for() const;

    // Serves until stop() is called (from another thread or a signal watcher), even when
    // stop() comes before the server has started. True when it ended because of stop(); false
    // when the server itself failed (it could no longer accept connections).
    bool run();
    void stop();

private:
    // The whole answer to a feed request, as it goes out in one second.
    struct ReadyAnswer {
        std::string bytes;
        std::size_t body_size { 0 };
        std::time_t second { -1 };       // of the Date header (the real clock)
        std::time_t clock_second { -1 }; // of the gateway's clock, which max-age counts on
        std::chrono::system_clock::time_point fresh_until;
    };

    void install_routes();
    // The ready answer to a request for a fresh feed, or null for a worker to answer.
    const std::string* ready_answer(const QuickRequest& request);

    FeedGateway& m_gateway;
    ConnectionLimits m_limits;
    // By city code (its eight bytes) for u=c and u=f; only the connections' thread uses them.
    std::array<std::unordered_map<std::uint64_t, ReadyAnswer>, 2> m_ready;
    AccessLog m_log;
    std::unique_ptr<RequestRunner> m_server;
    std::unique_ptr<ConnectionServer> m_connections;
    std::atomic<std::chrono::steady_clock::rep> m_last_request { std::chrono::steady_clock::now().time_since_epoch().count() };
    int m_port { 0 };
};
