// Any bytes as what a second start of Weather sends the running copy over its socket: read
// through a real socket pair as the listener reads it. A message that is taken is whole and
// within the size limit; a short one is refused without waiting.

#include "shell/InstanceChannel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    // The socket buffer holds far more than the largest input; the sender is done before the
    // listener reads.
    int buffer = 1 << 20;
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(ends[0], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            std::abort();
        sent += static_cast<size_t>(n);
    }
    shutdown(ends[0], SHUT_WR);
    CopyData message;
    bool taken = read_copy_data(ends[1], message);
    close(ends[0]);
    close(ends[1]);
    if (!taken)
        return 0;
    uint32_t tag = 0, count = 0;
    if (size < 8)
        __builtin_trap();
    std::memcpy(&tag, data, 4);
    std::memcpy(&count, data + 4, 4);
    if (message.tag != tag || message.bytes.size() != count || count > 64 * 1024 || 8 + count > size
        || (count > 0 && std::memcmp(message.bytes.data(), data + 8, count) != 0))
        __builtin_trap();
    return 0;
}
