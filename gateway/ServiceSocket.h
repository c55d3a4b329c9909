#pragma once
// feedgate started on demand by the service manager: the listening socket it is handed
// (LISTEN_PID and LISTEN_FDS, the socket-activation protocol; GatewayServer::adopt serves on
// it), and the watch that ends the gateway after a stretch without requests, so nothing
// runs while the weather is not looked at.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// How long a gateway started on demand waits for a request before it ends; the socket stays
// with the service manager, which starts it again at the next connection.
inline constexpr std::chrono::minutes ON_DEMAND_IDLE_LIMIT { 15 };

// The listening socket the service manager passed (file descriptor 3), or -1 when this process
// was not started that way (no LISTEN_FDS, or one meant for another process). -1 with `error`
// set when the hand-over is there but unusable: more than one socket, or one that is not a
// listening stream socket. The variables are removed either way, as the protocol asks.
int socket_from_service_manager(std::string& error);


// Calls `stop` once `idle_for()` (the time since the last request) reaches `limit`. The watch
// runs on a thread of its own and looks again whenever the last request could next be that far
// back; destroying it ends the thread at once.
class IdleWatch {
public:
    using Duration = std::chrono::steady_clock::duration;
    IdleWatch(Duration limit, std::function<Duration()> idle_for, std::function<void()> stop);
    ~IdleWatch();
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

    // Whether the watch has called stop.
    bool fired() const;

private:
    void watch();

    Duration m_limit;
    std::function<Duration()> m_idle_for;
    std::function<void()> m_stop;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_ending { false };
    bool m_fired { false };
    std::thread m_thread;
};
