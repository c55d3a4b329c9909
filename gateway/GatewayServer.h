#pragma once
// The HTTP side of the gateway: GET /forecastrss and GET /health on a cpp-httplib server,
// with one common-log-format line per request.

#include "gateway/AccessLog.h"
#include "gateway/FeedGateway.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace httplib { class Server; }

class GatewayServer {
public:
    // `threads` requests are served at once; more wait for a free thread.
    GatewayServer(FeedGateway& gateway, std::FILE* log = stderr, int threads = 64);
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
    std::unique_ptr<httplib::Server> m_server;
    std::atomic<bool> m_in_run { false };
    std::atomic<bool> m_stop_requested { false };
    std::atomic<std::chrono::steady_clock::rep> m_last_request { std::chrono::steady_clock::now().time_since_epoch().count() };
    int m_socket { -1 };
    int m_port { 0 };
};
