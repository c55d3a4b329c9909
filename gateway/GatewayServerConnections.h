#pragma once
// The connections of the gateway's server: one thread waits on every connection at once
// (epoll), collects each request whole under deadlines, and only then hands it to a worker.
// A slow or silent client therefore costs a descriptor and a few bytes, never a worker: the
// workers only ever run requests that have fully arrived. A request whose answer is ready (a
// quick handler gives it without waiting for anything) is answered right there instead, with
// no hand-over to a worker and back.
//
// Rules, all of them counted from the moment the server starts waiting for a request (the
// connection, or the end of the previous answer on a kept-alive one):
//   - the request line and headers must be complete within `head_deadline`;
//   - a body (by Content-Length) must be complete within `body_deadline` of the headers;
//   - a kept-alive connection on which nothing arrives is closed at the head deadline;
//   - one client address holds at most `per_client` connections (0: no limit), and all clients
//     together at most `total`; a connection beyond either is answered 503 at once and closed.
//     Loopback peers are this machine's own programs (the fetcher, a local proxy) and are held
//     to `total` only;
//   - headers longer than `max_head` are answered 431, bodies longer than `max_body` 413.
// Every answer goes out with TCP_NODELAY set, so a kept-alive request costs no Nagle delay.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct ConnectionLimits {
    std::chrono::milliseconds head_deadline { 5000 };
    std::chrono::milliseconds body_deadline { 10000 };
    // How long one answer may take to go out to a client that reads slowly.
    std::chrono::milliseconds write_deadline { 10000 };
    std::size_t per_client { 64 };
    // Whether loopback peers count towards `per_client` too (tests of the count use loopback).
    bool count_loopback { false };
    std::size_t total { 16384 };
    std::size_t max_head { 16 * 1024 };
    std::size_t max_body { 64 * 1024 };
    // Requests on one connection before the server closes it.
    std::size_t requests_per_connection { 100 };
};

// Where a complete request goes: `request` holds exactly its bytes (head and body). The
// handler writes the answer through `write` (false once the client is gone or too slow) and
// returns whether the connection may stay open for another request. `close_after` tells it to
// answer with "Connection: close".
struct ArrivedRequest {
    const std::string& request;
    std::string remote_address;
    int remote_port { 0 };
    std::string local_address;
    int local_port { 0 };
    bool close_after { false };
    std::function<bool(const char* bytes, std::size_t length)> write;
};
using RequestHandler = std::function<bool(ArrivedRequest& request)>;

// A request that has arrived whole, offered to the quick handler before any worker sees it:
// exactly its bytes, and the client's address.
struct QuickRequest {
    std::string_view request;
    std::string_view remote_address;
};
// The whole answer to send at once (it must stay valid until the handler's next call), or
// null to leave the request to a worker. It runs on the thread that waits on every
// connection, so it must never wait. Only requests after which the connection stays open are
// offered (an answer that closes it says so in its headers, which is the workers' part).
using QuickHandler = std::function<const std::string*(const QuickRequest& request)>;

// A refusal the connections answered themselves (status, the request line when one was read,
// the client), for the access log.
using RefusalLogger = std::function<void(const std::string& remote_address, const std::string& request_line, int status,
    std::size_t body_size)>;

class ConnectionServer {
public:
    ConnectionServer(RequestHandler handler, RefusalLogger refusals, int workers, ConnectionLimits limits = {});
    ~ConnectionServer();
    ConnectionServer(const ConnectionServer&) = delete;
    ConnectionServer& operator=(const ConnectionServer&) = delete;

    // Binds and listens (port 0 picks a free port). False, with errno from the failing call,
    // when it cannot.
    bool bind(const std::string& host, int port);
    // Serves on a socket that is already bound and listening; owned from here on.
    void adopt(int listening_socket);
    // Before run(): the handler that may answer a request at once.
    void set_quick_handler(QuickHandler quick);
    int port() const;

    // Serves until stop(); true when stop() ended it (also when stop() came first), false when
    // the listening socket failed.
    bool run();
    void stop();

    struct State;

private:
    std::unique_ptr<State> m_state;
};
