#pragma once
// What the parts of ConnectionServer share (GatewayServerConnections.cpp, the event loop and
// the workers; ConnectionFraming.cpp, the framing of requests and the answers given at once):
// one connection's state, the workers and the server's state. For gateway/ only.

#include "gateway/GatewayServerConnections.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace gateway_connections {

using Clock = std::chrono::steady_clock;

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
    using Clock = gateway_connections::Clock;
    using Connection = gateway_connections::Connection;
    using Workers = gateway_connections::Workers;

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

