#pragma once
// The socket calls under ConnectionServer: addresses as text, the descriptor limit, and a write
// that waits for a slow reader up to a deadline.

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace gateway_connections {

// The address's text (an IPv4-mapped IPv6 address as plain IPv4) and port.
void address_text(const sockaddr_storage& address, std::string& text, int& port);
// The port a socket is bound to, 0 when it cannot be read.
int socket_port(int fd);
// Raises the descriptor limit for `wanted` connections and returns how many fit under it.
std::size_t raise_descriptor_limit(std::size_t wanted);
// Writes all of `bytes`, waiting for room while the client reads, until `deadline`.
bool write_all(int fd, const char* bytes, std::size_t length, std::chrono::steady_clock::time_point deadline);

}
