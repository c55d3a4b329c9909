/*
 * Fetches one forecast over HTTP with libcurl, blocking the caller until the transfer ends or the
 * time limit passes. Each fetch builds its URL from the stored base and two numbers, uses a curl
 * handle of its own, and gathers the body through a callback that caps its size. Failures come
 * back as text in the reply rather than as exceptions from curl.
 */
#include "gateway/UpstreamClient.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <mutex>

namespace {

void initialise_curl_once()
{
    static std::once_flag once;
    // call_once makes clients constructed on several threads at once wait for a single global
    // initialisation.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Four fixed decimals, so 48.85661 becomes "48.8566". to_chars ignores the locale, so the decimal
// separator is always a point.
std::string coordinate(double value)
{
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

struct Collector {
    std::string body;
    bool too_large { false };
};

// curl calls this repeatedly as data arrives. The size is tested before appending, so the body
// never grows past the limit, and the flag lets fetch tell this abort from other write errors.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* collector = static_cast<Collector*>(user);
    size_t length = size * count;
    if (collector->body.size() + length > LARGEST_UPSTREAM_ANSWER) {
        collector->too_large = true;
        return 0; // ends the transfer with a write error
    }
    collector->body.append(data, length);
    return length;
}

}

bool is_upstream_address(const std::string& base)
{
    auto starts = [&](std::string_view prefix) { return base.compare(0, prefix.size(), prefix) == 0 && base.size() > prefix.size(); };
    return starts("http://") || starts("https://");
}

UpstreamClient::UpstreamClient(std::string base, std::chrono::milliseconds limit)
    : m_base(std::move(base))
    , m_limit(limit)
{
    // The request path starts with its own slash, so a base ending in "/" would give a double one.
    while (!m_base.empty() && m_base.back() == '/')
        m_base.pop_back();
    initialise_curl_once();
}

std::string UpstreamClient::user_agent()
{
    return std::string("feedgate/") + FEEDGATE_VERSION + " (feed gateway of the Weather program)";
}

std::string UpstreamClient::forecast_url(double latitude, double longitude) const
{
    // The coordinates are written from numbers, never copied from the table's text.
    return m_base + "/v1/forecast?latitude=" + coordinate(latitude) + "&longitude=" + coordinate(longitude)
        + "&current=temperature_2m,weather_code,is_day"
          "&daily=weather_code,temperature_2m_max,temperature_2m_min,sunrise,sunset"
          "&timezone=auto&forecast_days=5";
}

UpstreamReply UpstreamClient::fetch(double latitude, double longitude) const
{
    UpstreamReply reply;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        reply.error = "cannot start an upstream transfer";
        return reply;
    }
    Collector collector;
    char error_text[CURL_ERROR_SIZE] = {};
    std::string url = forecast_url(latitude, longitude);
    std::string agent = user_agent();
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed; it comes back as a reply with its own 3xx status.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(m_limit.count()));
    // Keeps curl from using signals for timeouts, which would be unsound in a process with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    // Stops early when the size is announced up front; `collect` covers answers that do not
    // announce it.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(LARGEST_UPSTREAM_ANSWER));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);

    CURLcode result = curl_easy_perform(handle);
    // Asked before the error checks, so a failed transfer still reports the status if one had
    // arrived.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    // Tested ahead of the general failure, since the abort from `collect` would otherwise be
    // reported as a plain write error.
    if (collector.too_large || result == CURLE_FILESIZE_EXCEEDED) {
        reply.error = "the upstream answer is larger than 1 MiB";
        return reply;
    }
    if (result != CURLE_OK) {
        reply.error = std::string("upstream transfer failed: ") + (error_text[0] ? error_text : curl_easy_strerror(result));
        return reply;
    }
    // This means the exchange completed, not that it succeeded: a 404 or 500 also arrives here
    // with its body, so callers must look at the status too.
    reply.transferred = true;
    reply.body = std::move(collector.body);
    return reply;
}
