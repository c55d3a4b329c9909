#include "gateway/GatewayServerConnections.h"

#include "gateway/GatewayOptions.h"
#include "gateway/RequestFraming.h"

// Sections: the state, sockets and addresses, the event loop (accepting, reading, framing a
// request, deadlines), the workers, and the hand-back of a connection after its answer.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

using Clock = std::chrono::steady_clock;

// ---- the state --------------------------------------------------------------------------------

namespace {

struct Connection {
    int fd { -1 };
    // The descriptor it came with: its key among the connections, also once fd is closed.
    int key { -1 };
    std::string remote_address;
    int remote_port { 0 };
    std::string local_address;
    int local_port { 0 };
    // What has arrived and is not yet part of a request handed on (pipelined bytes included).
    std::string buffer;
    // Once the headers are complete: where they end, and the whole request's size.
    std::size_t head_end { 0 };
    std::size_t request_size { 0 };
    Clock::time_point deadline;
    // With a worker: the event loop leaves the descriptor alone.
    bool busy { false };
    bool peer_closed { false };
    // The request's head asks for the connection to close after it.
    bool close_after_request { false };
    std::size_t served { 0 };
};

// A fixed set of worker threads taking jobs in arrival order.
class Workers {
public:
    explicit Workers(int count)
    {
        for (int i = 0; i < std::max(count, 1); ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~Workers() { finish(); }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard guard(m_lock);
            m_jobs.push_back(std::move(job));
        }
        m_changed.notify_one();
    }
    // Runs what was posted, then ends the threads.
    void finish()
    {
        {
            std::lock_guard guard(m_lock);
            m_finishing = true;
        }
        m_changed.notify_all();
        for (std::thread& thread : m_threads) {
            if (thread.joinable())
                thread.join();
        }
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock guard(m_lock);
                m_changed.wait(guard, [this] { return m_finishing || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_finishing { false };
    std::vector<std::thread> m_threads;
};

}

struct ConnectionServer::State {
    RequestHandler handler;
    QuickHandler quick;
    RefusalLogger refusals;
    ConnectionLimits limits;
    int worker_count { 1 };

    int listen_fd { -1 };
    int port { 0 };
    int epoll_fd { -1 };
    int wake_fd { -1 };
    std::atomic<bool> stop_requested { false };
    bool listen_failed { false };
    bool accept_paused { false };
    Clock::time_point accept_again;

    std::unordered_map<int, std::unique_ptr<Connection>> connections;
    std::unordered_map<std::string, std::size_t> per_address;
    std::unique_ptr<Workers> workers;

    // Connections coming back from the workers: the connection and whether it stays open.
    std::mutex returned_lock;
    std::vector<std::pair<Connection*, bool>> returned;

    void serve();
    void accept_all();
    void take_connection(int fd, const sockaddr_storage& address);
    void read_from(Connection& connection);
    void frame(Connection& connection);
    bool frame_request(Connection& connection);
    enum class Quick { answered, taken, declined };
    Quick answer_at_once(Connection& connection);
    void hand_to_worker(Connection& connection);
    void finish_on_worker(Connection& connection, std::string rest);
    void run_request(Connection& connection, std::string request);
    void take_back_returned();
    void sweep_deadlines();
    void refuse(int fd, int status, const std::string& remote_address, const std::string& request_line);
    void close_connection(Connection& connection);
    void wake();
};

// ---- sockets and addresses --------------------------------------------------------------------

namespace {

constexpr auto SWEEP_INTERVAL = std::chrono::milliseconds(100);
// Left free for the gateway's own files and upstream connections.
constexpr rlim_t RESERVED_DESCRIPTORS = 128;

void address_text(const sockaddr_storage& address, std::string& text, int& port)
{
    char buffer[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, buffer, sizeof buffer);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
            inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], buffer, sizeof buffer);
        else
            inet_ntop(AF_INET6, &v6.sin6_addr, buffer, sizeof buffer);
        port = ntohs(v6.sin6_port);
    }
    text = buffer;
}

int socket_port(int fd)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    std::string ignored;
    int port = 0;
    address_text(address, ignored, port);
    return port;
}

// Every connection is a descriptor: the soft limit (often 1024) goes up to what the system
// allows this process, and the connection cap stays below it.
std::size_t raise_descriptor_limit(std::size_t wanted)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::min<std::size_t>(wanted, 1024 - RESERVED_DESCRIPTORS);
    rlim_t target = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(wanted) + RESERVED_DESCRIPTORS);
    if (limit.rlim_cur < target) {
        limit.rlim_cur = target;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    rlim_t usable = limit.rlim_cur > 2 * RESERVED_DESCRIPTORS ? limit.rlim_cur - RESERVED_DESCRIPTORS : limit.rlim_cur / 2;
    return std::min<std::size_t>(wanted, static_cast<std::size_t>(usable));
}

// Writes all of `bytes`, waiting for room while the client reads, until `deadline`.
bool write_all(int fd, const char* bytes, std::size_t length, Clock::time_point deadline)
{
    while (length > 0) {
        ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent > 0) {
            bytes += sent;
            length -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd wait { fd, POLLOUT, 0 };
            if (::poll(&wait, 1, static_cast<int>(left)) < 0 && errno != EINTR)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

const char* reason_of(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Service Unavailable";
    }
}

const char* refusal_text(int status)
{
    switch (status) {
    case 400: return "Bad request\n";
    case 408: return "The request did not arrive in time\n";
    case 413: return "The request body is too large\n";
    case 431: return "The request headers are too large\n";
    case 501: return "Request bodies in chunks are not taken\n";
    default: return "Too many connections; try again shortly\n";
    }
}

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

bool ConnectionServer::bind(const std::string& host, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0) {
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
        error = errno;
        ::close(fd);
    }
    freeaddrinfo(found);
    errno = error;
    return false;
}

void ConnectionServer::adopt(int listening_socket)
{
    if (m_state->listen_fd >= 0)
        ::close(m_state->listen_fd);
    m_state->listen_fd = listening_socket;
    ::fcntl(listening_socket, F_SETFL, ::fcntl(listening_socket, F_GETFL) | O_NONBLOCK);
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
    while (!state.connections.empty())
        state.close_connection(*state.connections.begin()->second);
    state.workers.reset();
    ::close(state.epoll_fd);
    state.epoll_fd = -1;
    return !state.listen_failed || state.stop_requested;
}

void ConnectionServer::stop()
{
    m_state->stop_requested = true;
    m_state->wake();
}

void ConnectionServer::State::wake()
{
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
                uint64_t ignored;
                [[maybe_unused]] ssize_t got = ::read(wake_fd, &ignored, sizeof ignored);
                take_back_returned();
            } else {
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
    std::size_t& mine = per_address[connection->remote_address];
    bool counted = limits.per_client > 0 && (limits.count_loopback || !is_loopback_host(connection->remote_address));
    if ((counted && mine >= limits.per_client) || connections.size() >= limits.total) {
        if (mine == 0)
            per_address.erase(connection->remote_address);
        refuse(fd, 503, connection->remote_address, "");
        return;
    }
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
        if (connection.buffer.size() >= room_limit)
            break;
        ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            connection.buffer.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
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

// Frames the buffered requests one after another while each is answered at once: a client
// may send its next requests before the answers (pipelining).
void ConnectionServer::State::frame(Connection& connection)
{
    while (frame_request(connection) && !connection.buffer.empty()) {
    }
}

// Decides what the buffered bytes are: not yet a whole request (wait), a whole one (answered
// at once, or to a worker), or one that is refused. True only when a request was answered at
// once and the connection waits for the next.
bool ConnectionServer::State::frame_request(Connection& connection)
{
    if (connection.head_end == 0) {
        // Empty lines before a request line are allowed and skipped.
        std::size_t skip = 0;
        while (skip + 1 < connection.buffer.size() && connection.buffer.compare(skip, 2, "\r\n") == 0)
            skip += 2;
        connection.buffer.erase(0, skip);
        std::size_t end = connection.buffer.find("\r\n\r\n");
        if (end == std::string::npos || end + 4 > limits.max_head) {
            if (connection.buffer.size() > limits.max_head || (end != std::string::npos && end + 4 > limits.max_head)) {
                std::string line = connection.buffer.substr(0, std::min(connection.buffer.find("\r\n"), std::size_t(200)));
                refuse(connection.fd, 431, connection.remote_address, line);
                connection.fd = -1;
                close_connection(connection);
            } else if (connection.peer_closed) {
                close_connection(connection);
            }
            return false;
        }
        std::string_view head(connection.buffer.data(), end + 2);
        // A view: a request that is taken costs no copy of its line.
        std::string_view request_line = head.substr(0, head.find("\r\n"));
        RequestFraming framing = frame_request_head(head, limits.max_body);
        if (framing.refusal != 0) {
            refuse(connection.fd, framing.refusal, connection.remote_address, std::string(request_line));
            connection.fd = -1;
            close_connection(connection);
            return false;
        }
        if (framing.rewritten) {
            connection.buffer.replace(0, end + 2, framing.library_head);
            end = framing.library_head.size() - 2;
        }
        connection.close_after_request = framing.close_after;
        connection.head_end = end + 4;
        std::size_t length = framing.body_length;
        connection.request_size = connection.head_end + length;
        if (length > 0)
            connection.deadline = Clock::now() + limits.body_deadline;
    }
    if (connection.buffer.size() < connection.request_size) {
        if (connection.peer_closed)
            close_connection(connection);
        return false;
    }
    switch (answer_at_once(connection)) {
    case Quick::answered:
        return true;
    case Quick::taken:
        return false;
    case Quick::declined:
        break;
    }
    hand_to_worker(connection);
    return false;
}

void ConnectionServer::State::sweep_deadlines()
{
    Clock::time_point now = Clock::now();
    std::vector<Connection*> late;
    for (auto& [fd, connection] : connections) {
        if (!connection->busy && now >= connection->deadline)
            late.push_back(connection.get());
    }
    for (Connection* connection : late) {
        // A connection that began a request is told why it ends; an idle one just ends.
        if (!connection->buffer.empty()) {
            std::string line = connection->buffer.substr(0, std::min(connection->buffer.find("\r\n"), std::size_t(200)));
            refuse(connection->fd, 408, connection->remote_address, line);
            connection->fd = -1;
        }
        close_connection(*connection);
    }
}

void ConnectionServer::State::refuse(int fd, int status, const std::string& remote_address, const std::string& request_line)
{
    std::string body = refusal_text(status);
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status)
        + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: " + std::to_string(body.size())
        + (status == 503 ? "\r\nRetry-After: 5" : "") + "\r\nConnection: close\r\n\r\n" + body;
    // One try, without waiting: a client that cannot take a few hundred bytes at once gets
    // nothing.
    [[maybe_unused]] ssize_t sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    if (refusals)
        refusals(remote_address, request_line.empty() ? "-" : request_line, status, body.size());
}

void ConnectionServer::State::close_connection(Connection& connection)
{
    if (connection.fd >= 0)
        ::close(connection.fd); // which also takes it out of the epoll set
    auto count = per_address.find(connection.remote_address);
    if (count != per_address.end() && --count->second == 0)
        per_address.erase(count);
    int key = connection.key;
    connections.erase(key); // the connection goes with it
}

// ---- answers at once --------------------------------------------------------------------------

// Answered (the connection waits for its next request), taken (closed, or a worker writes
// the rest of the answer) or declined (for a worker to answer).
ConnectionServer::State::Quick ConnectionServer::State::answer_at_once(Connection& connection)
{
    if (!quick || stop_requested || connection.peer_closed || connection.served + 1 >= limits.requests_per_connection)
        return Quick::declined;
    const std::string* answer
        = quick(QuickRequest { std::string_view(connection.buffer).substr(0, connection.request_size), connection.remote_address });
    if (!answer)
        return Quick::declined;
    connection.buffer.erase(0, connection.request_size);
    connection.head_end = 0;
    connection.request_size = 0;
    // One try without waiting: a kilobyte or two fits the socket's buffer unless the client
    // stopped reading, and then a worker writes the rest under the write deadline.
    ssize_t sent = ::send(connection.fd, answer->data(), answer->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        close_connection(connection);
        return Quick::taken;
    }
    const std::size_t done = sent > 0 ? static_cast<std::size_t>(sent) : 0;
    if (done < answer->size()) {
        finish_on_worker(connection, answer->substr(done));
        return Quick::taken;
    }
    ++connection.served;
    connection.deadline = Clock::now() + limits.head_deadline;
    return Quick::answered;
}

// ---- the workers ------------------------------------------------------------------------------

void ConnectionServer::State::finish_on_worker(Connection& connection, std::string rest)
{
    epoll_ctl(epoll_fd, EPOLL_CTL_DEL, connection.fd, nullptr);
    connection.busy = true;
    Connection* handed = &connection;
    workers->post([this, handed, rest = std::move(rest)] {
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
    std::string request = connection.buffer.substr(0, connection.request_size);
    connection.buffer.erase(0, connection.request_size);
    connection.head_end = 0;
    connection.request_size = 0;
    Connection* handed = &connection;
    workers->post([this, handed, request = std::move(request)]() mutable { run_request(*handed, std::move(request)); });
}

void ConnectionServer::State::run_request(Connection& connection, std::string request)
{
    Clock::time_point deadline = Clock::now() + limits.write_deadline;
    bool written = true;
    int fd = connection.fd;
    bool close_after = stop_requested || connection.peer_closed || connection.close_after_request
        || connection.served + 1 >= limits.requests_per_connection;
    ArrivedRequest arrived { request, connection.remote_address, connection.remote_port, connection.local_address,
        connection.local_port, close_after, [&](const char* bytes, std::size_t length) {
            written = written && write_all(fd, bytes, length, deadline);
            return written;
        } };
    bool keep = handler(arrived) && written && !arrived.close_after;
    {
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
        epoll_event event {};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = connection->fd;
        epoll_ctl(epoll_fd, EPOLL_CTL_ADD, connection->fd, &event);
        if (!connection->buffer.empty())
            frame(*connection);
    }
}
