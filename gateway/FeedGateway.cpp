#include "gateway/FeedGateway.h"

#include <algorithm>

#include "gateway/AccessLog.h"
#include "gateway/FeedWriter.h"
#include "runtime/String.h"
#include "runtime/WeatherFeed.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>

using namespace std::chrono;

namespace {

FeedResponse plain(int status, std::string text)
{
    FeedResponse response;
    response.status = status;
    response.body = std::move(text) + "\n";
    return response;
}

std::string utc_text(system_clock::time_point when)
{
    // The epoch stands for "never happened" and gives empty text instead of a date in 1970.
    if (when == system_clock::time_point {})
        return {};
    std::time_t seconds = system_clock::to_time_t(when);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}

// The client, limiter and cache are built from `m_settings`, not from the parameter, which has
// been moved from by then. This relies on `m_settings` being declared before them in the class.
FeedGateway::FeedGateway(PlaceTable places, GatewaySettings settings)
    : m_places(std::move(places))
    , m_settings(std::move(settings))
    , m_client(m_settings.upstream, m_settings.upstream_limit)
    , m_limiter(m_settings.upstream_per_minute)
    , m_cache(m_settings.cache_folder)
{
}

system_clock::time_point FeedGateway::now() const
{
    return m_settings.clock ? m_settings.clock() : system_clock::now();
}

bool FeedGateway::is_fresh(const CachedAnswer& entry) const
{
    // An answer fetched "in the future" was stored while the clock ran ahead (a machine that
    // booted with a wrong clock, then set it right); taking it for fresh would keep serving it
    // until the clock caught up, possibly for years, so it is asked for again.
    auto age = now() - entry.fetched;
    // The upper bound is exclusive: with 30 minutes set, an entry is asked for again at exactly
    // 30:00.
    return age >= std::chrono::seconds::zero() && age < m_settings.fresh_for;
}

FeedResponse FeedGateway::forecast(std::string_view code, std::string_view unit_text)
{
    // The code is checked before anything else looks at it.
    if (!CityCode::is_valid(code))
        return plain(404, "Unknown city code");
    const Place* place = m_places.find(code);
    if (!place)
        return plain(404, "Unknown city code");
    if (unit_text != "c" && unit_text != "f")
        return plain(404, "Unknown unit; use u=c or u=f");
    TemperatureUnit unit = unit_text == "c" ? TemperatureUnit::Celsius : TemperatureUnit::Fahrenheit;

    auto entry = m_cache.find(*place);
    if (entry && is_fresh(*entry))
        return answer_from(*place, entry, Outcome::Fresh, unit);

    // Shared ownership keeps the flight alive for its waiters after it has been erased from the
    // map.
    std::shared_ptr<Flight> flight;
    bool mine = false;
    {
        std::unique_lock lock(m_flights_lock);
        auto it = m_flights.find(place->code);
        if (it == m_flights.end()) {
            flight = std::make_shared<Flight>();
            m_flights.emplace(place->code, flight);
            mine = true;
        } else {
            flight = it->second;
            // One condition variable serves all places, so a wake-up may belong to another flight;
            // the predicate checks this request's own.
            m_flight_ended.wait(lock, [&] { return flight->done; });
        }
    }
    if (mine) {
        Outcome outcome = Outcome::Failed;
        // Nothing may escape from here. A flight left unfinished would hold its waiters, and every
        // later request that joins it, forever.
        try {
            // Someone may have refreshed the place between our look at the cache and taking
            // the flight; then there is nothing to ask.
            auto latest = m_cache.find(*place);
            outcome = latest && is_fresh(*latest) ? Outcome::Fresh : ask_upstream(*place);
        } catch (...) {
            outcome = Outcome::Failed;
        }
        // The outcome, the done mark and the erase form one step under the lock. A request
        // arriving later finds no flight and starts anew, and since the outcome is not written
        // after `done`, it can be read below without the lock.
        std::lock_guard lock(m_flights_lock);
        flight->outcome = outcome;
        flight->done = true;
        m_flights.erase(place->code);
        m_flight_ended.notify_all();
    }
    return answer_from(*place, m_cache.find(*place), flight->outcome, unit);
}

std::optional<FeedResponse> FeedGateway::fresh_forecast(std::string_view code, std::string_view unit_text)
{
    if (!CityCode::is_valid(code) || (unit_text != "c" && unit_text != "f"))
        return std::nullopt;
    const Place* place = m_places.find(code);
    if (!place)
        return std::nullopt;
    auto entry = m_cache.find(*place);
    if (!entry || !is_fresh(*entry))
        return std::nullopt;
    return answer_from(*place, entry, Outcome::Fresh, unit_text == "c" ? TemperatureUnit::Celsius : TemperatureUnit::Fahrenheit);
}

FeedGateway::Outcome FeedGateway::ask_upstream(const Place& place)
{
    if (!m_limiter.acquire(m_settings.longest_wait)) {
        std::lock_guard lock(m_state_lock);
        m_last_error = "upstream limit of " + std::to_string(m_limiter.per_minute()) + " calls a minute reached";
        return Outcome::Limited;
    }
    ++m_upstream_calls;
    UpstreamReply reply = m_client.fetch(place.latitude, place.longitude);
    std::string error = reply.error;
    std::optional<UpstreamForecast> forecast;
    if (reply.transferred) {
        UpstreamReading reading = read_upstream_answer(reply.body);
        if (reply.status >= 200 && reply.status < 300 && reading.forecast)
            forecast = std::move(reading.forecast);
        else if (reply.status < 200 || reply.status >= 300)
            error = "upstream answered HTTP " + std::to_string(reply.status) + (reading.error.empty() ? std::string() : " (" + reading.error + ")");
        else
            error = reading.error;
    }
    // An answer for some other point (a mirror that ignores the coordinates, a cache in front
    // that mixes answers up) would show another place's weather under this place's name.
    if (forecast) {
        std::optional<double> distance = answer_distance_km(*forecast, place.latitude, place.longitude);
        if (distance && *distance > LARGEST_ANSWER_DISTANCE_KM) {
            char text[160];
            std::snprintf(text, sizeof text, "the upstream answered for %.4f,%.4f, %.0f km from the place asked for",
                *forecast->latitude, *forecast->longitude, *distance);
            error = text;
            forecast.reset();
        }
    }
    // The fetcher writes a forecast only from a feed with weather in it; an answer whose feed
    // would have none (a daily block without days, and no current block) is a failure here
    // too, so that the last good answer is served instead and the two programs agree.
    if (forecast && !is_weather_feed(load_text(from_utf8(write_feed(place, *forecast, TemperatureUnit::Celsius))))) {
        forecast.reset();
        error = "the answer holds no weather (no current conditions and no forecast days)";
    }
    if (!forecast) {
        ++m_upstream_failures;
        std::lock_guard lock(m_state_lock);
        m_last_failure = now();
        m_last_error = error;
        // The error may quote the upstream's own text; it must not forge log lines.
        std::string line = "feedgate: " + place.code + ": " + log_safe(error) + "\n";
        std::fputs(line.c_str(), stderr);
        return Outcome::Failed;
    }
    CachedAnswer entry { std::move(reply.body), std::make_shared<const UpstreamForecast>(std::move(*forecast)), now() };
    m_cache.store(place, entry);
    std::lock_guard lock(m_state_lock);
    m_last_success = entry.fetched;
    return Outcome::Fresh;
}

FeedResponse FeedGateway::answer_from(const Place& place, const std::optional<CachedAnswer>& entry, Outcome outcome, TemperatureUnit unit)
{
    bool usable = false;
    if (entry) {
        auto age = now() - entry->fetched;
        // A fresh outcome skips the age test; after a failure or a reached limit the entry must be
        // younger than `stale_for`.
        usable = outcome == Outcome::Fresh ? true : age < m_settings.stale_for;
        if (usable && outcome != Outcome::Fresh)
            ++m_served_stale;
    }
    if (!usable) {
        if (outcome == Outcome::Limited)
            return plain(503, "The upstream limit is reached; try again in a minute");
        return plain(502, "The forecast upstream failed and no recent forecast is kept");
    }
    FeedResponse response;
    response.status = 200;
    response.content_type = "text/xml; charset=UTF-8";
    response.body = write_feed(place, *entry->forecast, unit);
    response.fetched = entry->fetched;
    // An entry 12 minutes old with 30 allowed has 1080 seconds left. One 31 minutes old gives -60,
    // which the clamp raises to 0; a fetch time ahead of the clock is capped at `fresh_for`.
    auto left = std::chrono::duration_cast<std::chrono::seconds>(m_settings.fresh_for - (now() - entry->fetched));
    response.fresh_for = std::clamp(left, std::chrono::seconds(0), m_settings.fresh_for);
    return response;
}

std::string FeedGateway::health() const
{
    nlohmann::json state;
    // Held to the end, so the status, both times and the error belong together; the atomic
    // counters may still move meanwhile.
    std::lock_guard lock(m_state_lock);
    // "ok" until the upstream fails, and again once it has answered since.
    state["status"] = m_last_failure > m_last_success ? "upstream failing" : "ok";
    state["version"] = FEEDGATE_VERSION;
    state["places"] = m_places.size();
    state["cache"] = {
        { "entries", m_cache.size() },
        { "folder", m_cache.folder() },
        { "fresh_seconds", m_settings.fresh_for.count() },
        { "stale_seconds", m_settings.stale_for.count() },
        { "served_stale", m_served_stale.load() },
    };
    state["upstream"] = {
        { "base", m_client.base() },
        { "calls", m_upstream_calls.load() },
        { "failures", m_upstream_failures.load() },
        { "calls_last_minute", m_limiter.recent_calls() },
        { "limit_per_minute", m_limiter.per_minute() },
        { "last_success", utc_text(m_last_success) },
        { "last_failure", utc_text(m_last_failure) },
        { "last_error", m_last_error },
    };
    // The error text may hold bytes that are not valid UTF-8. The replace handler substitutes
    // them, where the default one would throw.
    return state.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
