// Any bytes as feedgate's --listen value and as the socket hand-over of the service manager
// (LISTEN_PID and LISTEN_FDS, split at the first two NULs). A listen address that is taken must
// name a port and a host that reads back the same; a hand-over that is not this process's, or
// names anything but one listening socket, must give none.

#include "gateway/GatewayOptions.h"
#include "gateway/ServiceSocket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t first = text.find('\0');
    std::string listen = text.substr(0, first);
    std::string host;
    int port = -1;
    if (parse_listen_address(listen, host, port)) {
        if (port < 0 || port > 65535 || host.empty())
            __builtin_trap();
        std::string error;
        auto options = parse_gateway_options({ "--listen", listen }, error);
        if (!options || options->listen_host != host || options->listen_port != port)
            __builtin_trap();
        (void)is_loopback_host(host);
    }
    if (first == std::string::npos)
        return 0;
    std::string rest = text.substr(first + 1);
    size_t second = rest.find('\0');
    std::string pid = rest.substr(0, second);
    std::string count = second == std::string::npos ? std::string() : rest.substr(second + 1);
    // "self" stands for this process, so that the deeper checks are reached too.
    if (pid == "self")
        pid = std::to_string(getpid());
    setenv("LISTEN_PID", pid.c_str(), 1);
    setenv("LISTEN_FDS", count.c_str(), 1);
    std::string error;
    // Descriptor 3 of the fuzzing process is no listening socket of a service manager.
    int socket = socket_from_service_manager(error);
    if (socket != -1 || getenv("LISTEN_PID") || getenv("LISTEN_FDS"))
        __builtin_trap();
    return 0;
}
