#pragma once
// The HTTP side of the gateway: GET /forecastrss and GET /health, with one common-log-format
// line per request. The connections are kept by GatewayServerConnections (deadlines, caps,
// keep-alive), which hands each request that has fully arrived to a worker; cpp-httplib then
// parses it, routes it and writes the answer.

#include "gateway/AccessLog.h"
#include "gateway/FeedGateway.h"
#include "gateway/GatewayServerConnections.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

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
    void install_routes();

    FeedGateway& m_gateway;
    AccessLog m_log;
    std::unique_ptr<RequestRunner> m_server;
    std::unique_ptr<ConnectionServer> m_connections;
    std::atomic<std::chrono::steady_clock::rep> m_last_request { std::chrono::steady_clock::now().time_since_epoch().count() };
    int m_port { 0 };
};
