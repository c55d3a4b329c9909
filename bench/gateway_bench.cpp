// feedgate under the load of many fetchers at once: 200 concurrent GET /forecastrss requests
// for 50 places, each on its own connection as the fetcher makes them, against a loopback
// upstream. Reported: requests per second, upstream calls per round (at most one per place is
// the target) and failed requests (none is the target).
//
//   Cold: every round starts with an empty cache, so each place is fetched once while the
//         other requests for it wait for that one call.
//   Warm: the cache holds every place; this is the gateway's own speed.
// The argument is the upstream's answer time in milliseconds.

#include "gateway/GatewayServer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <sys/socket.h>
#include <latch>
#include <thread>
#include <vector>

namespace {

constexpr int PLACES = 50;
constexpr int REQUESTS = 200;

const char* const ANSWER = R"({"latitude":52.52,"longitude":13.42,"utc_offset_seconds":3600,"timezone":"Europe/Berlin",
"timezone_abbreviation":"CET","current_units":{"time":"iso8601","temperature_2m":"°C","weather_code":"wmo code","is_day":""},
"current":{"time":"2026-12-18T10:15","interval":900,"temperature_2m":2.5,"weather_code":3,"is_day":1},
"daily_units":{"time":"iso8601","weather_code":"wmo code","temperature_2m_max":"°C","temperature_2m_min":"°C","sunrise":"iso8601","sunset":"iso8601"},
"daily":{"time":["2026-12-18","2026-12-19","2026-12-20","2026-12-21","2026-12-22"],"weather_code":[3,61,71,0,45],
"temperature_2m_max":[4.5,3.1,-0.5,-2.5,1.0],"temperature_2m_min":[-0.5,0.4,-3.6,-7.2,-1.4],
"sunrise":["2026-12-18T08:12","2026-12-19T08:13","2026-12-20T08:13","2026-12-21T08:14","2026-12-22T08:14"],
"sunset":["2026-12-18T15:53","2026-12-19T15:53","2026-12-20T15:54","2026-12-21T15:54","2026-12-22T15:55"]}})";

class Upstream {
public:
    Upstream()
    {
        m_server.Get("/v1/forecast", [this](const httplib::Request&, httplib::Response& response) {
            ++calls;
            if (latency_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(latency_ms.load()));
            response.set_content(ANSWER, "application/json");
        });
        // A real upstream takes many connections at once: a wide pool and accept queue (the
        // library's own backlog is five), so that the gateway is measured, not this stand-in.
        m_server.new_task_queue = [] { return new httplib::ThreadPool(64); };
        int socket_seen = -1;
        m_server.set_socket_options([&socket_seen](socket_t socket) {
            int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            socket_seen = socket;
        });
        port = m_server.bind_to_any_port("127.0.0.1");
        if (socket_seen >= 0)
            ::listen(socket_seen, SOMAXCONN);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Upstream()
    {
        m_server.stop();
        m_thread.join();
    }

    std::atomic<int> calls { 0 };
    std::atomic<int> latency_ms { 0 };
    int port { 0 };

private:
    httplib::Server m_server;
    std::thread m_thread;
};

std::string code_of(int place)
{
    char code[16];
    std::snprintf(code, sizeof code, "BNCH%04d", place);
    return code;
}

PlaceTable bench_places()
{
    PlaceTable table;
    for (int i = 0; i < PLACES; ++i)
        table.add(Place { code_of(i), -60.0 + i * 2.5, -170.0 + i * 6.5, "XX", "Place " + std::to_string(i) });
    return table;
}

class RunningGateway {
public:
    explicit RunningGateway(int upstream_port)
    {
        GatewaySettings settings;
        settings.upstream = "http://127.0.0.1:" + std::to_string(upstream_port);
        m_log = std::fopen("/dev/null", "w");
        m_gateway = std::make_unique<FeedGateway>(bench_places(), settings);
        m_server = std::make_unique<GatewayServer>(*m_gateway, m_log);
        m_server->bind("127.0.0.1", 0);
        m_thread = std::thread([this] { m_server->run(); });
    }
    ~RunningGateway()
    {
        m_server->stop();
        m_thread.join();
        std::fclose(m_log);
    }
    int port() const { return m_server->port(); }

private:
    std::FILE* m_log;
    std::unique_ptr<FeedGateway> m_gateway;
    std::unique_ptr<GatewayServer> m_server;
    std::thread m_thread;
};

// Fires REQUESTS requests at once, each from its own thread and connection; returns the
// seconds from the start signal until the last answer, and counts the failures.
double fire(int port, int& failures)
{
    std::latch ready(REQUESTS + 1);
    std::atomic<int> failed { 0 };
    std::vector<std::thread> clients;
    clients.reserve(REQUESTS);
    for (int i = 0; i < REQUESTS; ++i) {
        clients.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(30);
            std::string target = "/forecastrss?p=" + code_of(i % PLACES) + (i % 4 == 3 ? "&u=f" : "&u=c");
            ready.arrive_and_wait();
            auto result = client.Get(target.c_str());
            if (!result || result->status != 200 || result->body.find("yweather:condition") == std::string::npos)
                ++failed;
        });
    }
    ready.arrive_and_wait();
    auto start = std::chrono::steady_clock::now();
    for (auto& client : clients)
        client.join();
    failures = failed;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, long long requests, long long failures, long long upstream_calls, long long rounds)
{
    state.counters["requests_per_second"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
    state.counters["upstream_calls_per_round"] = static_cast<double>(upstream_calls) / static_cast<double>(rounds);
    state.counters["failed_requests"] = static_cast<double>(failures);
    if (failures > 0)
        state.SkipWithError("some requests failed");
    if (upstream_calls > PLACES * rounds)
        state.SkipWithError("more than one upstream call per place");
}

void Cold200RequestsFor50Places(benchmark::State& state)
{
    Upstream upstream;
    upstream.latency_ms = static_cast<int>(state.range(0));
    long long requests = 0, failures = 0, rounds = 0;
    for (auto _ : state) {
        RunningGateway gateway(upstream.port);
        int failed = 0;
        state.SetIterationTime(fire(gateway.port(), failed));
        requests += REQUESTS;
        failures += failed;
        ++rounds;
    }
    report(state, requests, failures, upstream.calls, rounds);
}
BENCHMARK(Cold200RequestsFor50Places)->Arg(0)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void Warm200RequestsFor50Places(benchmark::State& state)
{
    Upstream upstream;
    upstream.latency_ms = static_cast<int>(state.range(0));
    RunningGateway gateway(upstream.port);
    int warm_up_failures = 0;
    fire(gateway.port(), warm_up_failures);
    int calls_before = upstream.calls;
    long long requests = 0, failures = warm_up_failures, rounds = 0;
    for (auto _ : state) {
        int failed = 0;
        state.SetIterationTime(fire(gateway.port(), failed));
        requests += REQUESTS;
        failures += failed;
        ++rounds;
    }
    // The warm-up round made every upstream call; the measured rounds should make none.
    report(state, requests, failures, upstream.calls - calls_before, rounds);
}
BENCHMARK(Warm200RequestsFor50Places)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
