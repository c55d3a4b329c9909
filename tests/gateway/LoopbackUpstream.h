#pragma once
// A stand-in for the forecast API on a loopback port: it answers /v1/forecast with recorded
// answers chosen by the request's latitude, and counts and remembers the calls it gets.

#include "tests/support/TestFolders.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class LoopbackUpstream {
public:
    struct Answer {
        int status { 200 };
        std::string body;
    };

    LoopbackUpstream()
    {
        m_server.Get("/v1/forecast", [this](const httplib::Request& request, httplib::Response& response) {
            // Counted before the delay, so a call shows in calls() while its answer is still held
            // back.
            ++m_calls;
            Answer answer;
            {
                std::lock_guard lock(m_lock);
                m_last_agent = request.get_header_value("User-Agent");
                m_last_target = request.target;
                m_last_params = request.params;
                auto it = m_answers.find(request.get_param_value("latitude"));
                // Copied out under the lock, so the sleep below holds up neither other requests
                // nor a test reading the last call. A latitude without an entry gets m_default.
                answer = it != m_answers.end() ? it->second : m_default;
            }
            if (m_delay_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_delay_ms.load()));
            response.status = answer.status;
            response.set_content(answer.body, "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop before the accept loop runs would be lost, so wait for the loop.
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The stop must come first: it makes listen_after_bind return, and without that the join would
    // wait for ever.
    ~LoopbackUpstream()
    {
        m_server.stop();
        m_thread.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // `latitude` as the gateway writes it: four decimals, "52.5244".
    void answer(const std::string& latitude, int status, std::string body)
    {
        std::lock_guard lock(m_lock);
        m_answers[latitude] = Answer { status, std::move(body) };
    }
    // Drops the answers set per latitude too, so exceptions must be added after this call.
    void answer_everything(int status, std::string body)
    {
        std::lock_guard lock(m_lock);
        m_default = Answer { status, std::move(body) };
        m_answers.clear();
    }
    void delay(std::chrono::milliseconds delay) { m_delay_ms = delay.count(); }

    int calls() const { return m_calls; }
    std::string last_agent() const { std::lock_guard lock(m_lock); return m_last_agent; }
    std::string last_target() const { std::lock_guard lock(m_lock); return m_last_target; }
    httplib::Params last_params() const { std::lock_guard lock(m_lock); return m_last_params; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port { 0 };
    mutable std::mutex m_lock;
    std::map<std::string, Answer> m_answers;
    Answer m_default { 404, R"({"error":true,"reason":"no recorded answer"})" };
    std::string m_last_agent;
    std::string m_last_target;
    httplib::Params m_last_params;
    std::atomic<int> m_calls { 0 };
    std::atomic<long long> m_delay_ms { 0 };
};

inline std::string recorded(const std::string& name)
{
    return TestFolders::read_file(std::string(WEATHER_TEST_DATA) + "/gateway/" + name);
}

// A recorded answer moved to another point: the gateway takes an answer only for the place it
// asked for, so a test that hands one place's weather to another says where it now is.
inline std::string recorded_at(const std::string& name, double latitude, double longitude)
{
    std::string body = recorded(name);
    auto point = [](const std::string& text, const char* key, double value) {
        std::string field = std::string("\"") + key + "\":";
        size_t begin = text.find(field);
        if (begin == std::string::npos)
            return text;
        begin += field.size();
        size_t end = text.find_first_of(",}", begin);
        return text.substr(0, begin) + std::to_string(value) + text.substr(end);
    };
    return point(point(body, "latitude", latitude), "longitude", longitude);
}
