// feedgate: the local feed gateway. Loads the coordinates table, then serves until SIGINT or
// SIGTERM, which end it cleanly. Started on demand by the service manager, it serves on the
// socket it is handed and also ends after a stretch without requests.

#include "gateway/FeedGateway.h"
#include "gateway/GatewayOptions.h"
#include "gateway/GatewayServer.h"
#include "gateway/ServiceSocket.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <pthread.h>
#include <thread>

namespace {

std::string beside_program(const std::string& file)
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return file;
    return (program.parent_path() / file).string();
}

// Why the address cannot be bound, found by trying it once more with a socket of our own: the
// server library does not keep the reason.
std::string why_cannot_listen(const std::string& host, int port)
{
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (int failure = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); failure != 0)
        return std::string("the host is unknown (") + gai_strerror(failure) + ")";
    int error = 0;
    int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd < 0) {
        error = errno;
    } else {
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0)
            error = errno;
        close(fd);
    }
    freeaddrinfo(found);
    if (error == EADDRINUSE)
        return "the port is in use (another feedgate? --listen PORT picks another)";
    if (error == EACCES)
        return "ports below 1024 need root";
    return error != 0 ? std::strerror(error) : "the address cannot be listened on";
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto options = parse_gateway_options(arguments, error);
    if (!options) {
        std::fprintf(stderr, "feedgate: %s (feedgate --help shows the options)\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(gateway_usage().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("feedgate %s\n", FEEDGATE_VERSION);
        return 0;
    }

    int passed_socket = socket_from_service_manager(error);
    if (!error.empty()) {
        std::fprintf(stderr, "feedgate: %s\n", error.c_str());
        return 1;
    }

    std::string places_path = options->places.empty() ? beside_program("places.tsv") : options->places;
    auto places = PlaceTable::load(places_path, error);
    if (!places) {
        std::fprintf(stderr, "feedgate: %s\n", error.c_str());
        return 1;
    }
    if (places->skipped_lines() > 0)
        std::fprintf(stderr, "feedgate: %zu lines of %s are not places and were skipped\n", places->skipped_lines(), places_path.c_str());

    GatewaySettings settings;
    if (!options->upstream.empty())
        settings.upstream = options->upstream;
    settings.cache_folder = options->cache ? *options->cache : default_cache_folder();
    settings.upstream_per_minute = options->upstream_per_minute;
    if (std::string unusable = AnswerCache::check_folder(settings.cache_folder); !unusable.empty()) {
        std::fprintf(stderr, "feedgate: %s\n", unusable.c_str());
        return 1;
    }
    std::size_t place_count = places->size();
    FeedGateway gateway(std::move(*places), settings);

    // The signals are taken by a watcher thread; every other thread keeps them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    GatewayServer server(gateway, stderr, 64, static_cast<std::size_t>(options->max_per_client));
    if (passed_socket >= 0)
        server.adopt(passed_socket);
    else if (!server.bind(options->listen_host, options->listen_port)) {
        std::fprintf(stderr, "feedgate: cannot listen on %s:%d: %s\n", options->listen_host.c_str(), options->listen_port,
            why_cannot_listen(options->listen_host, options->listen_port).c_str());
        return 1;
    }
    std::string where = passed_socket >= 0 ? "the service manager's socket, port " + std::to_string(server.port())
                                           : options->listen_host + ":" + std::to_string(server.port());
    if (passed_socket < 0 && !is_loopback_host(options->listen_host))
        std::fprintf(stderr, "feedgate: listening on %s, which other machines can reach\n", options->listen_host.c_str());
    std::fprintf(stderr, "feedgate %s: %zu places from %s, upstream %s, cache %s, listening on %s\n", FEEDGATE_VERSION,
        place_count, places_path.c_str(), settings.upstream.c_str(),
        settings.cache_folder.empty() ? "in memory" : settings.cache_folder.c_str(), where.c_str());

    std::atomic<bool> stopping { false };
    std::thread watcher([&] {
        int received = 0;
        sigwait(&signals, &received);
        if (!stopping.exchange(true))
            std::fprintf(stderr, "feedgate: signal %d, stopping\n", received);
        server.stop();
    });
    // On demand, the service manager keeps the socket and starts the gateway again at the next
    // connection, so an idle one can end.
    std::optional<IdleWatch> idle_watch;
    if (passed_socket >= 0) {
        idle_watch.emplace(ON_DEMAND_IDLE_LIMIT, [&] { return server.idle_for(); }, [&] {
            std::fprintf(stderr, "feedgate: no request for %d minutes, ending\n", static_cast<int>(ON_DEMAND_IDLE_LIMIT.count()));
            server.stop();
        });
    }
    bool stopped = server.run();
    // The server can also end on its own (a failed accept); then the watcher is woken.
    if (!stopping.exchange(true))
        pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    if (!stopped) {
        // Not a clean end: say so, and let a service manager restart the gateway.
        std::fprintf(stderr, "feedgate: the server can no longer accept connections\n");
        return 1;
    }
    return 0;
}
