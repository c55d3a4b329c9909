#pragma once
// The one call the gateway makes upstream: the forecast of one place from the Open-Meteo
// forecast API (or a mirror of it) over http or https.

#include <chrono>
#include <string>

inline constexpr const char* DEFAULT_UPSTREAM = "https://api.open-meteo.com";
inline constexpr std::size_t LARGEST_UPSTREAM_ANSWER = 1024 * 1024;

struct UpstreamReply {
    bool transferred { false };  // an HTTP answer came back whole and within the limits
    long status { 0 };           // its HTTP status
    std::string body;
    std::string error;           // what went wrong when not transferred
};

class UpstreamClient {
public:
    // `base` is the scheme, host and optional port (and path prefix) of the API, such as
    // https://api.open-meteo.com; a trailing slash is ignored.
    explicit UpstreamClient(std::string base, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // The request for one place: current conditions and five days, in the place's own zone.
    std::string forecast_url(double latitude, double longitude) const;

    // Blocks for at most the time limit; never follows redirects; keeps at most 1 MiB.
    UpstreamReply fetch(double latitude, double longitude) const;

    const std::string& base() const { return m_base; }

    // The program and its version, "feedgate/0.1.0 (feed gateway of the Weather program)".
    static std::string user_agent();

private:
    std::string m_base;
    std::chrono::milliseconds m_limit;
};

// True when `base` is an http or https address we can send requests to.
bool is_upstream_address(const std::string& base);
