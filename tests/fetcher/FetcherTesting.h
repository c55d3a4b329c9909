#pragma once
// What the fetcher's tests share: a loopback HTTP server of their own (cpp-httplib on a free
// port of 127.0.0.1), a listening socket that never answers, the main-thread message pump that
// drives the scheduler, and the log as text.

#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "runtime/Log.h"
#include "runtime/Registry.h"
#include "runtime/RequestQueue.h"
#include "runtime/String.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/TestFolders.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <mqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A real HTTP server on loopback. Tests add routes at any time (Get); the server's own table
// is filled once, before its thread starts, with a route that looks them up under a lock.
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer()
    {
        // Enough threads to hold back every transfer the loader may have in flight at once.
        m_server.new_task_queue = [] { return new httplib::ThreadPool(40); };
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Handler handler;
            {
                std::lock_guard guard(m_lock);
                for (const auto& [pattern, candidate] : m_routes) {
                    if (std::regex_match(request.path, pattern)) {
                        handler = candidate;
                        break;
                    }
                }
            }
            if (handler)
                handler(request, response);
            else
                response.status = 404;
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Connections already queue on the bound socket; stop() works only once the loop runs.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer()
    {
        stopping = true;
        m_server.stop();
        m_thread.join();
    }

    // The first route (in the order added) whose pattern matches the whole path answers.
    void Get(const std::string& pattern, Handler handler)
    {
        std::lock_guard guard(m_lock);
        m_routes.emplace_back(std::regex(pattern), std::move(handler));
    }

    int port() const { return m_port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    String url(const std::string& path) const { return from_utf8(base() + path); }

    // Handlers that hold a response back look at this to give up when the test ends.
    std::atomic<bool> stopping { false };

private:
    httplib::Server m_server;
    std::mutex m_lock;
    std::vector<std::pair<std::regex, Handler>> m_routes;
    int m_port { 0 };
    std::thread m_thread;
};

// A socket that accepts connections (the kernel completes them) and never says a word.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_socket); }
    String url(const std::string& path) const { return from_utf8("http://127.0.0.1:" + std::to_string(m_port) + path); }

private:
    int m_socket { -1 };
    int m_port { 0 };
};


// Dispatches the main thread's messages (which runs the scheduler) until `done` holds or
// `seconds` pass. Thread messages (0x421) go to `on_thread_message`. Returns whether done.
inline bool pump_until(const std::function<bool()>& done, double seconds,
    const std::function<void(uint32_t)>& on_thread_message = {})
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        platform::Message message;
        if (platform::peek_message(message)) {
            if (message.window == platform::NO_WINDOW && on_thread_message)
                on_thread_message(message.number);
            platform::dispatch_message(message);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// Off first, then on: the log starts afresh in this test's temp folder even when an earlier
// test of the same program left it on, writing into a folder of its own.
inline void enable_log()
{
    reg_set_dword(MAKER_KEY, u"Log", 0);
    get_log();
    reg_set_dword(MAKER_KEY, u"Log", 1);
    get_log();
}

// The log of the program the test folders name, as UTF-8 (the file is UTF-16 with a mark).
inline std::string log_text(const TestFolders& folders, const std::string& program)
{
    get_log().flush();
    return TestFolders::read_utf16_file(folders.temp() + "/" + program + ".txt");
}

inline int count_of(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A request queue of the test's own: ORLEK_QUEUE_NAME names it for as long as this lives, and
// no queue of that name is left before or after.
class TestRequestQueue {
public:
    explicit TestRequestQueue(const std::string& kind)
        : m_name("/weather-test-" + kind + "-" + std::to_string(getpid()) + "-"
              + ::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        setenv("ORLEK_QUEUE_NAME", m_name.c_str(), 1);
        mq_unlink(m_name.c_str());
    }
    ~TestRequestQueue()
    {
        mq_unlink(m_name.c_str());
        unsetenv("ORLEK_QUEUE_NAME");
    }
    TestRequestQueue(const TestRequestQueue&) = delete;
    TestRequestQueue& operator=(const TestRequestQueue&) = delete;

    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

// What Weather does for one city: write the code through a write end of its own.
inline void write_code(const String& code)
{
    RequestQueue writer;
    ASSERT_TRUE(writer.create_write_queue());
    ASSERT_TRUE(writer.write_message(code));
}

// The names of the entries in `folder`, sorted.
inline std::vector<std::string> entry_names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// This process's environment with TMPDIR pointing at `temp_folder`, for a child process whose
// log must not share (and empty) this process's.
inline std::vector<std::string> environment_with_temp(const std::string& temp_folder)
{
    return ChildProcess::environment_with({ "TMPDIR=" + temp_folder });
}
