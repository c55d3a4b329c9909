#include "gateway/ConnectionState.h"

#include "gateway/RequestFraming.h"

// Sections: framing the buffered requests, the refusals, and the answers given at once.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

using gateway_connections::Clock;
using gateway_connections::Connection;

// ---- framing ----------------------------------------------------------------------------------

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

// ---- refusals ---------------------------------------------------------------------------------

namespace {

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
