#pragma once
// The gateway itself, without the HTTP server around it: given a city code and a unit it
// answers with the old feed, asking the upstream only when its cached answer is older than
// half an hour, never twice at once for the same place, and never more often overall than the
// upstream allows. When the upstream fails, an answer up to a day old is served instead.

#include "gateway/AnswerCache.h"
#include "gateway/PlaceTable.h"
#include "gateway/UpstreamClient.h"
#include "gateway/UpstreamLimiter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct GatewaySettings {
    std::string upstream { DEFAULT_UPSTREAM };
    std::string cache_folder;                                   // empty: memory only
    int upstream_per_minute { 60 };
    std::chrono::seconds fresh_for { std::chrono::minutes(30) }; // served without asking upstream
    std::chrono::seconds stale_for { std::chrono::hours(24) };   // served when upstream fails
    // How long a request may wait for a free upstream slot. The fetcher gives up on a server
    // that stays silent for 10 s, so waiting much longer would only waste the call.
    std::chrono::milliseconds longest_wait { std::chrono::seconds(5) };
    std::chrono::milliseconds upstream_limit { std::chrono::seconds(10) };
    // The wall clock; tests move it forward to age the cache.
    std::function<std::chrono::system_clock::time_point()> clock;
};

struct FeedResponse {
    int status { 404 };
    std::string content_type { "text/plain; charset=UTF-8" };
    std::string body;
    // For a feed: when its upstream answer was fetched, and how much longer it stays fresh
    // here (0 for an answer served only because the upstream fails). HTTP caches in front of
    // the gateway go by these (Last-Modified, Cache-Control: max-age).
    std::chrono::system_clock::time_point fetched {};
    std::chrono::seconds fresh_for { 0 };
};

class FeedGateway {
public:
    FeedGateway(PlaceTable places, GatewaySettings settings);

    // The answer to GET /forecastrss?p=<code>&u=<unit>. 404 for a code that is not eight
    // letters or digits or not in the table, or a unit other than "c" or "f"; 502 when the
    // upstream fails and no answer younger than a day is kept; 503 when the upstream limit
    // leaves no slot and nothing is kept.
    FeedResponse forecast(std::string_view code, std::string_view unit);
    // The same answer when the cache holds a fresh one for the request; nothing when answering
    // would take more (asking the upstream, waiting for another request's call) or the request
    // is refused. Never waits, so the server may ask it on the thread that serves every
    // connection.
    std::optional<FeedResponse> fresh_forecast(std::string_view code, std::string_view unit);
    // The gateway's wall clock (the settings' clock when one is set).
    std::chrono::system_clock::time_point clock() const { return now(); }

    // The state of the cache and the upstream, as the JSON body of GET /health.
    std::string health() const;

    std::uint64_t upstream_calls() const { return m_upstream_calls; }
    const PlaceTable& places() const { return m_places; }

private:
    enum class Outcome { Fresh, Failed, Limited };

    // One upstream call in flight for a place; requests for the same place wait for it.
    struct Flight {
        bool done { false };
        Outcome outcome { Outcome::Failed };
    };

    std::chrono::system_clock::time_point now() const;
    bool is_fresh(const CachedAnswer& entry) const;
    Outcome ask_upstream(const Place& place);
    FeedResponse answer_from(const Place& place, const std::optional<CachedAnswer>& entry, Outcome outcome, TemperatureUnit unit);

    PlaceTable m_places;
    GatewaySettings m_settings;
    UpstreamClient m_client;
    mutable UpstreamLimiter m_limiter;
    AnswerCache m_cache;

    std::mutex m_flights_lock;
    std::condition_variable m_flight_ended;
    std::map<std::string, std::shared_ptr<Flight>, std::less<>> m_flights;

    std::atomic<std::uint64_t> m_upstream_calls { 0 };
    std::atomic<std::uint64_t> m_upstream_failures { 0 };
    std::atomic<std::uint64_t> m_served_stale { 0 };
    mutable std::mutex m_state_lock;
    std::chrono::system_clock::time_point m_last_success {};
    std::chrono::system_clock::time_point m_last_failure {};
    std::string m_last_error;
};
