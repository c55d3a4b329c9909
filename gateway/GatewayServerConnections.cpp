/*
 * Runs one epoll loop over the listening socket, a wake-up eventfd and the client sockets. A new
 * socket passes through accept_all() and take_connection(), and its bytes through read_from() to
 * frame(); hand_to_worker() or finish_on_worker() lends the connection to a worker. While lent it
 * is marked busy and stays out of the epoll set, so the loop leaves it alone. The worker puts it
 * on the `returned` list under returned_lock and wakes the loop, where take_back_returned() closes
 * it or waits on it again. To serve, run() needs a socket from bind() or adopt() first.
 */
#include "gateway/GatewayServerConnections.h"

#include "gateway/ConnectionSockets.h"
#include "gateway/ConnectionState.h"
#include "gateway/GatewayOptions.h"

// Sections: the event loop (the server's face, accepting, reading, deadlines, closing), the
// workers, and the hand-back of a connection after its answer. Framing a request, the refusals
// and the answers given at once are in ConnectionFraming.cpp; the socket calls in
// ConnectionSockets.cpp.

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

using gateway_connections::address_text;
using gateway_connections::Clock;
using gateway_connections::Connection;
using gateway_connections::raise_descriptor_limit;
using gateway_connections::socket_port;
using gateway_connections::Workers;
using gateway_connections::write_all;

namespace {

// Used three ways: the longest epoll wait, the spacing of deadline sweeps and the length of an
// accept pause. A deadline is therefore noticed up to about 100 ms late.
constexpr auto SWEEP_INTERVAL = std::chrono::milliseconds(100);

}

// ---- the event loop ---------------------------------------------------------------------------

ConnectionServer::ConnectionServer(RequestHandler handler, RefusalLogger refusals, int workers, ConnectionLimits limits)
    : m_state(std::make_unique<State>())
{
    m_state->handler = std::move(handler);
    m_state->refusals = std::move(refusals);
    m_state->limits = limits;
    m_state->worker_count = workers;
    m_state->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ConnectionServer::~ConnectionServer()
{
    if (m_state->listen_fd >= 0)
        ::close(m_state->listen_fd);
    if (m_state->wake_fd >= 0)
        ::close(m_state->wake_fd);
}

// Tries each address the host resolves to and keeps the first that both binds and listens. An
// empty host becomes null, which with AI_PASSIVE means the wildcard address.
bool ConnectionServer::bind(const std::string& host, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0) {
        // getaddrinfo reports through its return value, so errno is set by hand for the caller.
        errno = EADDRNOTAVAIL;
        return false;
    }
    int error = EADDRNOTAVAIL;
    for (addrinfo* candidate = found; candidate; candidate = candidate->ai_next) {
        int fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            freeaddrinfo(found);
            adopt(fd);
            return true;
        }
        // Saved before close() and freeaddrinfo() can overwrite it; after the last candidate it
        // becomes the errno the caller sees.
        error = errno;
        ::close(fd);
    }
    freeaddrinfo(found);
    errno = error;
    return false;
}

// Replaces and closes any earlier listening socket. Non-blocking mode is required because
// accept_all() accepts until EAGAIN; on a blocking socket the last accept would stall every
// connection.
void ConnectionServer::adopt(int listening_socket)
{
    if (m_state->listen_fd >= 0)
        ::close(m_state->listen_fd);
    m_state->listen_fd = listening_socket;
    ::fcntl(listening_socket, F_SETFL, ::fcntl(listening_socket, F_GETFL) | O_NONBLOCK);
    // Read back from the socket, so that a bind to port 0 yields the port really chosen.
    m_state->port = socket_port(listening_socket);
}

void ConnectionServer::set_quick_handler(QuickHandler quick)
{
    m_state->quick = std::move(quick);
}

int ConnectionServer::port() const
{
    return m_state->port;
}

bool ConnectionServer::run()
{
    State& state = *m_state;
    if (state.stop_requested)
        return true;
    if (state.listen_fd < 0 || state.wake_fd < 0)
        return false;
    state.limits.total = raise_descriptor_limit(state.limits.total);
    state.epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    if (state.epoll_fd < 0)
        return false;
    state.workers = std::make_unique<Workers>(state.worker_count);
    state.serve();

    // Answers under way are finished first; then every connection goes.
    state.workers->finish();
    state.take_back_returned();
    // close_connection() erases the map entry, so each pass starts again from begin() instead of
    // advancing an iterator that is no longer valid.
    while (!state.connections.empty())
        state.close_connection(*state.connections.begin()->second);
    state.workers.reset();
    ::close(state.epoll_fd);
    state.epoll_fd = -1;
    return !state.listen_failed || state.stop_requested;
}

void ConnectionServer::stop()
{
    // The flag is set before the wake-up, so the loop finds it when epoll_wait returns.
    m_state->stop_requested = true;
    m_state->wake();
}

void ConnectionServer::State::wake()
{
    // An eventfd takes eight-byte values and adds them up; several wake-ups before the loop reads
    // merge into one, which is enough because take_back_returned() empties the whole list.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_fd, &one, sizeof one);
}

void ConnectionServer::State::serve()
{
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = listen_fd;
    epoll_ctl(epoll_fd, EPOLL_CTL_ADD, listen_fd, &event);
    event.data.fd = wake_fd;
    epoll_ctl(epoll_fd, EPOLL_CTL_ADD, wake_fd, &event);

    Clock::time_point next_sweep = Clock::now() + SWEEP_INTERVAL;
    std::vector<epoll_event> events(256);
    while (!stop_requested && !listen_failed) {
        // The timeout lets the sweep and the end of an accept pause happen even when no socket has
        // anything to report.
        int count = epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()),
            static_cast<int>(SWEEP_INTERVAL.count()));
        if (count < 0 && errno != EINTR) {
            listen_failed = true;
            break;
        }
        for (int i = 0; i < count; ++i) {
            int fd = events[i].data.fd;
            if (fd == listen_fd) {
                accept_all();
            } else if (fd == wake_fd) {
                // The counter is cleared before the list is taken. A connection returned in
                // between raises it again; in the opposite order that wake-up would be lost.
                uint64_t ignored;
                [[maybe_unused]] ssize_t got = ::read(wake_fd, &ignored, sizeof ignored);
                take_back_returned();
            } else {
                // Looked up afresh because an earlier event of this batch may have closed the
                // connection or lent it to a worker.
                auto found = connections.find(fd);
                if (found != connections.end() && !found->second->busy)
                    read_from(*found->second);
            }
        }
        Clock::time_point now = Clock::now();
        if (accept_paused && now >= accept_again) {
            accept_paused = false;
            epoll_event again {};
            again.events = EPOLLIN;
            again.data.fd = listen_fd;
            epoll_ctl(epoll_fd, EPOLL_CTL_ADD, listen_fd, &again);
        }
        if (now >= next_sweep) {
            sweep_deadlines();
            next_sweep = now + SWEEP_INTERVAL;
        }
    }
}

void ConnectionServer::State::accept_all()
{
    // A client whose last answer closed its connection may connect again before the wake-up
    // for that answer is read: the connections that came back are closed first, so that the
    // new one is not counted against its address beside the old.
    take_back_returned();
    for (;;) {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            take_connection(fd, address);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // These concern only the interrupted call or one connection that died in the queue, so
        // accepting goes on.
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors or memory for now: the waiting connections stay in the
            // backlog, and accepting is paused briefly instead of spinning on them.
            epoll_ctl(epoll_fd, EPOLL_CTL_DEL, listen_fd, nullptr);
            accept_paused = true;
            accept_again = Clock::now() + SWEEP_INTERVAL;
            return;
        }
        // Any other error counts as a broken listening socket: serve() leaves its loop and run()
        // returns false unless stop() was called.
        listen_failed = true;
        return;
    }
}

void ConnectionServer::State::take_connection(int fd, const sockaddr_storage& address)
{
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->key = fd;
    address_text(address, connection->remote_address, connection->remote_port);
    // The lookup creates a zero entry for a new address. A refusal below removes it again, or
    // refused addresses would pile up in the map.
    std::size_t& mine = per_address[connection->remote_address];
    bool counted = limits.per_client > 0 && (limits.count_loopback || !is_loopback_host(connection->remote_address));
    // With per_client 64, an address holding 63 connections gets one more, and the next is
    // refused.
    if ((counted && mine >= limits.per_client) || connections.size() >= limits.total) {
        if (mine == 0)
            per_address.erase(connection->remote_address);
        refuse(fd, 503, connection->remote_address, "");
        return;
    }
    // Counted even for loopback peers exempt from the limit, since close_connection() decrements
    // for every connection alike.
    ++mine;
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_storage local {};
    socklen_t local_length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) == 0)
        address_text(local, connection->local_address, connection->local_port);
    connection->deadline = Clock::now() + limits.head_deadline;
    epoll_event event {};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event);
    connections.emplace(fd, std::move(connection));
}

void ConnectionServer::State::read_from(Connection& connection)
{
    // Never more than one request's worth (and a little) is held for a connection.
    std::size_t room_limit = limits.max_head + limits.max_body + 4096;
    char buffer[16384];
    for (;;) {
        // Checked before each read, so the last one may overshoot: with the default limits
        // room_limit is 16384 + 65536 + 4096 = 86016, and the buffer can reach 86015 + 16384 =
        // 102399 bytes.
        if (connection.buffer.size() >= room_limit)
            break;
        ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            connection.buffer.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // The peer has finished sending but may still be reading, so what has arrived is framed
        // all the same; run_request() then closes after the answer.
        if (got == 0) {
            connection.peer_closed = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            connection.peer_closed = true;
        break;
    }
    frame(connection);
}

void ConnectionServer::State::sweep_deadlines()
{
    Clock::time_point now = Clock::now();
    // Gathered first, because closing erases from the map being walked. Busy connections are
    // skipped: a worker is using them.
    std::vector<Connection*> late;
    for (auto& [fd, connection] : connections) {
        if (!connection->busy && now >= connection->deadline)
            late.push_back(connection.get());
    }
    for (Connection* connection : late) {
        // A connection that began a request is told why it ends; an idle one just ends.
        if (!connection->buffer.empty()) {
            // Without a line end find() gives npos, so the minimum is 200 and substr() stops at
            // the end of the buffer if that is shorter.
            std::string line = connection->buffer.substr(0, std::min(connection->buffer.find("\r\n"), std::size_t(200)));
            refuse(connection->fd, 408, connection->remote_address, line);
            // refuse() has taken the descriptor over; -1 keeps close_connection() from closing
            // that number a second time.
            connection->fd = -1;
        }
        close_connection(*connection);
    }
}

void ConnectionServer::State::close_connection(Connection& connection)
{
    if (connection.fd >= 0)
        ::close(connection.fd); // which also takes it out of the epoll set
    auto count = per_address.find(connection.remote_address);
    if (count != per_address.end() && --count->second == 0)
        per_address.erase(count);
    // Copied out because erasing destroys the connection and its key with it. The key still finds
    // the entry when fd is already -1.
    int key = connection.key;
    connections.erase(key); // the connection goes with it
}

// ---- the workers ------------------------------------------------------------------------------

void ConnectionServer::State::finish_on_worker(Connection& connection, std::string rest)
{
    // Left in the set, a readable socket would be reported on every wait while the loop skips it
    // as busy, and the loop would spin.
    epoll_ctl(epoll_fd, EPOLL_CTL_DEL, connection.fd, nullptr);
    connection.busy = true;
    Connection* handed = &connection;
    workers->post([this, handed, rest = std::move(rest)] {
        // The deadline starts when a worker picks the job up, so time spent queued does not count
        // against the client.
        bool written = write_all(handed->fd, rest.data(), rest.size(), Clock::now() + limits.write_deadline);
        {
            std::lock_guard guard(returned_lock);
            returned.emplace_back(handed, written);
        }
        wake();
    });
}

void ConnectionServer::State::hand_to_worker(Connection& connection)
{
    epoll_ctl(epoll_fd, EPOLL_CTL_DEL, connection.fd, nullptr);
    connection.busy = true;
    // Only the first request is cut out. With 500 bytes buffered and request_size 300, 200 stay
    // for the next one, and both offsets return to zero because they described the removed bytes.
    std::string request = connection.buffer.substr(0, connection.request_size);
    connection.buffer.erase(0, connection.request_size);
    connection.head_end = 0;
    connection.request_size = 0;
    Connection* handed = &connection;
    workers->post([this, handed, request = std::move(request)]() mutable { run_request(*handed, std::move(request)); });
}

void ConnectionServer::State::run_request(Connection& connection, std::string request)
{
    // One deadline covers the handler's own work and all its writes together.
    Clock::time_point deadline = Clock::now() + limits.write_deadline;
    bool written = true;
    int fd = connection.fd;
    // `served` counts earlier answers only, so with a limit of 100 the request that finds it at 99
    // is the last.
    bool close_after = stop_requested || connection.peer_closed || connection.close_after_request
        || connection.served + 1 >= limits.requests_per_connection;
    ArrivedRequest arrived { request, connection.remote_address, connection.remote_port, connection.local_address,
        connection.local_port, close_after, [&](const char* bytes, std::size_t length) {
            // After one failed write the later ones are skipped, so nothing follows a gap in the
            // answer.
            written = written && write_all(fd, bytes, length, deadline);
            return written;
        } };
    bool keep = handler(arrived) && written && !arrived.close_after;
    {
        // Once it is on the list the loop may destroy the connection, so the worker must not touch
        // it after this block.
        std::lock_guard guard(returned_lock);
        returned.emplace_back(&connection, keep);
    }
    wake();
}

// ---- the hand-back ----------------------------------------------------------------------------

void ConnectionServer::State::take_back_returned()
{
    std::vector<std::pair<Connection*, bool>> back;
    {
        // Swapping keeps the lock short, and closing or framing below runs without holding up
        // workers that want to return theirs.
        std::lock_guard guard(returned_lock);
        back.swap(returned);
    }
    for (auto [connection, keep] : back) {
        connection->busy = false;
        ++connection->served;
        if (!keep || stop_requested) {
            close_connection(*connection);
            continue;
        }
        // The next request has the head deadline from now; bytes of it that came along with
        // the last one are looked at at once.
        connection->deadline = Clock::now() + limits.head_deadline;
        // Added back before frame(), which may hand the connection straight to a worker and so
        // take it out again. Bytes that reached the socket meanwhile are reported at the next
        // wait.
        epoll_event event {};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = connection->fd;
        epoll_ctl(epoll_fd, EPOLL_CTL_ADD, connection->fd, &event);
        // epoll reports only what is still in the socket; a request already in the buffer would
        // otherwise wait for the client to send more.
        if (!connection->buffer.empty())
            frame(*connection);
    }
}
