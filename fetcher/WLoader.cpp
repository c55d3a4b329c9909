#include "fetcher/WLoader.h"

#include "fetcher/FeedConversion.h"
#include "fetcher/FetchFailure.h"
#include "fetcher/Forecast.h"
#include "fetcher/StopMessage.h"
#include "fetcher/TransferWorker.h"
#include "fetcher/UserNotice.h"
#include "runtime/DateTime.h"
#include "runtime/File.h"
#include "runtime/Log.h"
#include "runtime/Paths.h"
#include "runtime/Registry.h"
#include "runtime/Xml.h"

#include <algorithm>

static constexpr char16_t DEFAULT_FEED_SERVER[] = u"http://127.0.0.1:8740";
// How long the loader's end waits for workers given up at a timeout to wind down.
static constexpr double ABANDONED_WORKER_GRACE_SECONDS = 3.0;

String feed_server()
{
    String base = DEFAULT_FEED_SERVER;
    reg_get_string(APPLICATION_KEY, u"FeedServer", base);
    size_t first = base.find_first_not_of(u" \t");
    size_t last = base.find_last_not_of(u" \t");
    base = first == String::npos ? String(DEFAULT_FEED_SERVER) : base.substr(first, last - first + 1);
    if (base.find(u"://") == String::npos)
        base = u"http://" + base;
    while (!base.empty() && base.back() == u'/')
        base.pop_back();
    return base;
}

String feed_url(const CityCode& city_code)
{
    return feed_server() + u"/forecastrss?p=" + city_code.text() + u"&u=c";
}

namespace {

// The default server is feedgate: either it is not running, or its own log says why it failed.
// What the failure record says of a transfer that failed.
FetchFailure failure_of(const HTTPRequest& failed)
{
    FetchFailure failure;
    if (failed.failure_timed_out()) {
        failure.reason = FetchFailureReason::TimedOut;
    } else if (failed.failure_was_answered()) {
        // feedgate answers 404 for a code it does not know.
        failure.reason = failed.failure_status() == 404 ? FetchFailureReason::NoSuchCity : FetchFailureReason::ServerError;
        failure.status = failed.failure_status();
    }
    return failure;
}

void record_failure(const CityCode& city_code, const FetchFailure& failure)
{
    get_log() << "WLoader: the try for " << city_code << " failed: " << fetch_failure_word(failure.reason);
    if (failure.status != 0)
        get_log() << " " << failure.status;
    get_log() << "\n";
    save_fetch_failure(city_code, failure);
}

String default_server_hint(const HTTPRequest& failed)
{
    if (!failed.url().starts_with(DEFAULT_FEED_SERVER))
        return u"; ";
    // In the build tree `make run` starts feedgate, installed the `weather` launcher does.
    const char16_t* starter = runs_from_build_tree() ? u"make run" : u"the weather launcher";
    if (failed.failure_was_answered())
        return u" (from feedgate, whose log says why: /tmp/orlek-<uid>/feedgate.log when " + String(starter) + u" started it); ";
    return u" (the default server is feedgate, which " + String(starter) + u" starts); ";
}

}

WLoader::WLoader()
{
    get_log() << "Wloader constructor\n";
}

WLoader::~WLoader()
{
    {
        std::lock_guard guard(m_lock);
        m_waiting.clear();
        while (!m_requests.empty())
            m_requests.pop_back();
    }
    // A worker given up at a timeout ends by itself within a second or so; the program does not
    // tear down (log, registry, libcurl) while one still runs.
    TransferWorker::wait_for_abandoned_workers(ABANDONED_WORKER_GRACE_SECONDS);
}

bool WLoader::get_weather(const CityCode& city_code)
{
    get_log() << "WLoader::get_weather city_code = " << city_code << "\n";
    if (city_code.empty()) {
        get_log() << "WLoader::get_weather refused: not a city code\n";
        return true;
    }
    if (get_weather_local(city_code))
        return true;
    get_weather_http(city_code);
    return false;
}

bool WLoader::get_weather_local(const CityCode& city_code)
{
    get_log() << "WLoader::get_weather_local city_code = " << city_code << "\n";
    File file(forecast_file_name(city_code), File::Read);
    XmlDocument document = file.is_open() ? load(file, MAX_FORECAST_FILE_BYTES) : XmlDocument();
    if (!document.is_empty()) {
        // Only a top-level Create counts: the forecast files keep theirs under Main, so they
        // are never fresh for the fetcher, and every code leads to a download.
        DateTime created;
        get_attribute(find_child(document, u"Create"), u"date", created);
        // A date ahead of the clock is no fresher than any other: the clock was set back.
        int32_t minutes = minutes_between(DateTime::now(), created);
        if (minutes >= 0 && minutes < 60) {
            get_log() << "WLoader::get_weather_local city_code = " << city_code << " return true\n";
            return true;
        }
    }
    get_log() << "WLoader::get_weather_local city_code = " << city_code << " return false\n";
    return false;
}

void WLoader::get_weather_http(const CityCode& city_code)
{
    get_log() << "WLoader::get_weather_http city_code = " << city_code << "\n";
    std::lock_guard guard(m_lock);
    bool doubled = std::find(m_waiting.begin(), m_waiting.end(), city_code) != m_waiting.end();
    for (const auto& request : m_requests)
        doubled = doubled || request->city_code() == city_code;
    if (doubled) {
        get_log() << "Attention! Doubled request for " << city_code << "\n";
        return;
    }
    if (m_requests.size() >= MAX_TRANSFERS) {
        get_log() << "WLoader::get_weather_http city_code = " << city_code << " waits: "
                  << static_cast<int32_t>(MAX_TRANSFERS) << " transfers in flight\n";
        m_waiting.push_back(city_code);
        return;
    }
    start_request(city_code);
}

void WLoader::start_request(const CityCode& city_code)
{
    m_requests.push_back(std::make_unique<WeatherRequest>(city_code, feed_url(city_code), u"GET", this, u"UserAgent"));
    WeatherRequest* request = m_requests.back().get();
    if (!request->has_transfer()) {
        // The address is made of the code (checked above) and "FeedServer", so the fault is there.
        String server;
        reg_get_string(APPLICATION_KEY, u"FeedServer", server);
        get_log() << "WLoader::get_weather_http: \"FeedServer\" is malformed: \"" << server << "\" makes the address "
                  << request->url() << "\n";
    }
    get_log() << "Start request for " << city_code << "\n";
    // When the transfer cannot start, on_failed runs inside this call and removes the request.
    request->send_request(ByteBuffer());
}

void WLoader::start_waiting_requests()
{
    if (m_starting_waiting)
        return;
    m_starting_waiting = true;
    while (!m_waiting.empty() && m_requests.size() < MAX_TRANSFERS) {
        CityCode code = std::move(m_waiting.front());
        m_waiting.pop_front();
        start_request(code);
    }
    m_starting_waiting = false;
}

bool WLoader::has_requests()
{
    std::lock_guard guard(m_lock);
    return !m_requests.empty() || !m_waiting.empty();
}

int WLoader::find_request(const HTTPRequest* request) const
{
    for (size_t i = 0; i < m_requests.size(); ++i) {
        if (m_requests[i].get() == request)
            return static_cast<int>(i);
    }
    return -1;
}

// Destroys the request at `index`: its transfer first (which stops its worker and waits for
// it), then the request itself.
void WLoader::remove_request(size_t index, bool log_finished)
{
    std::unique_ptr<WeatherRequest> request = std::move(m_requests[index]);
    request->destroy_transfer();
    if (log_finished)
        get_log() << "Finished request for " << request->city_code() << "\n";
    request.reset();
    m_requests.erase(m_requests.begin() + static_cast<std::ptrdiff_t>(index));
}

void WLoader::post_done_when_empty()
{
    if (m_requests.empty() && m_waiting.empty())
        post_stop_message();
}

void WLoader::on_finished(HTTPRequest* request, const ByteBuffer& body)
{
    City city;
    {
        std::lock_guard guard(m_lock);
        int index = find_request(request);
        if (index >= 0)
            city.city_code = m_requests[static_cast<size_t>(index)]->city_code();
    }
    // A 200 answer that is no feed is a failed transfer: the good forecast and the Top values
    // stay as they are.
    bool is_feed = load_from_yahoo(city, body);
    if (is_feed) {
        city.request_date = DateTime::now();
        if (store_forecast(city))
            clear_fetch_failure(city.city_code);
        else
            tell_user(u"no forecast for " + city.city_code.text() + u": its file in downloads could not be written; " + where_to_look());
    } else {
        record_failure(city.city_code, FetchFailure { FetchFailureReason::NotAFeed, 0 });
        get_log() << "WLoader::on_finished " << city.city_code
                  << ": the answer is not a weather feed (no item with yweather:condition or yweather:forecast); the forecast file is kept\n";
        tell_user(u"no forecast for " + city.city_code.text() + u": the answer from " + request->url() + u" is not a weather feed; "
            + where_to_look());
    }
    std::lock_guard guard(m_lock);
    int index = find_request(request);
    if (index >= 0)
        remove_request(static_cast<size_t>(index), is_feed);
    start_waiting_requests();
    post_done_when_empty();
}

void WLoader::on_failed(HTTPRequest* request)
{
    std::lock_guard guard(m_lock);
    int index = find_request(request);
    if (index >= 0) {
        const WeatherRequest& failed = *m_requests[static_cast<size_t>(index)];
        // Without a transfer the address never made one, and "FeedServer" is what made it.
        String why = failed.has_transfer()
            ? failed.failure() + default_server_hint(failed) + where_to_look()
            : u"the registry string FeedServer under HKEY_CURRENT_USER\\Software\\ORLEK\\Weather is malformed (a base address such as http://127.0.0.1:8740 is wanted)";
        tell_user(u"no forecast for " + failed.city_code().text() + u" from " + failed.url() + u": " + why);
        record_failure(failed.city_code(), failure_of(failed));
    }
    if (index >= 0)
        remove_request(static_cast<size_t>(index), false);
    start_waiting_requests();
    post_done_when_empty();
}

void WLoader::on_progress(HTTPRequest*, double, const String&)
{
}
