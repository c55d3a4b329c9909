/*
 * Turns socket addresses into text and ports, fits the connection count to the descriptor limit,
 * and writes whole buffers to sockets. The functions share no state: results come back through
 * return values or reference parameters, and system call failures become a fallback value or
 * false, not an exception.
 */
#include "gateway/ConnectionSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace gateway_connections {

using Clock = std::chrono::steady_clock;

namespace {

// Left free for the gateway's own files and upstream connections.
constexpr rlim_t RESERVED_DESCRIPTORS = 128;

}

// For a family other than IPv4 or IPv6 the text becomes empty and port keeps its old value, so
// callers set port beforehand.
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
        // Read back because setrlimit may fail; the count must follow the limit in force.
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    // A limit of 1024 leaves 896 for connections; at 256 or below, half is kept, so the unsigned
    // subtraction cannot wrap.
    rlim_t usable = limit.rlim_cur > 2 * RESERVED_DESCRIPTORS ? limit.rlim_cur - RESERVED_DESCRIPTORS : limit.rlim_cur / 2;
    return std::min<std::size_t>(wanted, static_cast<std::size_t>(usable));
}

// Needs a non-blocking descriptor, since the deadline is checked only when send reports no room.
// On false, part of the bytes may already be sent.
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
            // A timeout or a signal also leads back to send; the next pass recomputes the time
            // left, so waits never add up past the deadline.
            if (::poll(&wait, 1, static_cast<int>(left)) < 0 && errno != EINTR)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

}
