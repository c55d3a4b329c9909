#pragma once
// The fetcher's loader: for each city code it is handed, it keeps a fresh forecast file or
// downloads the city's weather feed, converts it into the forecast file (and, for the city
// named by "Top", the "TopCode" and "TopTemp" values), and posts STOP_MESSAGE (0x421,
// fetcher/StopMessage.h) to the main thread's own queue when the last transfer in flight has
// ended. Everything here runs on the main thread.

#include "fetcher/HTTPRequest.h"
#include "fetcher/WeatherRequest.h"
#include "runtime/String.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// The feed server's base address: the registry string "FeedServer" (application key) without
// the blanks around it and the slashes after it, "http://" put in front of a bare host; the
// default "http://127.0.0.1:8740" (feedgate's) when it is missing or blank.
String feed_server();
// The feed address for a code: feed_server() + "/forecastrss?p=" + code + "&u=c".
String feed_url(const CityCode& city_code);

class WLoader : public HTTPRequestListener {
public:
    // Transfers in flight at once; the codes beyond wait, in arrival order, for one to end.
    // Each transfer is a thread and a connection: a flood of codes must not become thousands.
    // The city list holds ten cities, and all of them go out in one round, with room left for
    // codes asked for by hand meanwhile.
    static constexpr size_t MAX_TRANSFERS = 16;

    WLoader();
    // Destroys the requests still in flight, the last one first.
    ~WLoader() override;
    WLoader(const WLoader&) = delete;
    WLoader& operator=(const WLoader&) = delete;

    // True when the forecast file was kept (or there is no code), false when a download was
    // started or is already running.
    bool get_weather(const CityCode& city_code);
    // The freshness check: a document with a top-level "Create" made less than 60 minutes ago.
    bool get_weather_local(const CityCode& city_code);
    // Starts a download unless one is in flight (or waiting) for the same code; with
    // MAX_TRANSFERS in flight the code waits its turn.
    void get_weather_http(const CityCode& city_code);
    // Whether any transfer is still in flight or waiting.
    bool has_requests();

    // The listener's other operations keep their defaults: the engine collects the whole body
    // for on_finished, and headers, length and range are of no interest here.
    void on_progress(HTTPRequest* request, double fraction, const String& status) override;
    void on_failed(HTTPRequest* request) override;
    void on_finished(HTTPRequest* request, const ByteBuffer& body) override;

private:
    // The index of the request in m_requests, or -1. Called with m_lock held.
    int find_request(const HTTPRequest* request) const;
    // Both with m_lock held.
    void remove_request(size_t index, bool log_finished);
    void post_done_when_empty();
    void start_request(const CityCode& city_code);
    // Starts waiting codes while there is room. Not re-entered: a transfer that fails inside
    // its own start comes back here through on_failed, and the outer call goes on.
    void start_waiting_requests();

    std::vector<std::unique_ptr<WeatherRequest>> m_requests;
    std::deque<CityCode> m_waiting;
    bool m_starting_waiting { false };
    // Re-entrant: held across send_request, inside which on_failed may take it again.
    std::recursive_mutex m_lock;
};
