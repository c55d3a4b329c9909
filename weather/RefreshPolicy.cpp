#include "weather/RefreshPolicy.h"

#include "fetcher/Forecast.h"
#include "platform/Process.h"
#include "runtime/DateTime.h"
#include "runtime/File.h"
#include "runtime/Log.h"
#include "runtime/Paths.h"
#include "runtime/RequestQueue.h"
#include "weather/WeatherSettings.h"

#include <limits>
#include <optional>

namespace {

// The city's forecast file, when it is there (a folder of that name is not a file). Its age is
// taken from the file system's own time (minutes_since_file_time): real elapsed time, which a
// change to or from summer time in between does not shift by an hour.
std::optional<FileInfo> forecast_file_written(const City& city)
{
    FileInfo info(forecast_file_name(city.city_code));
    if (!info.exists() || info.is_folder())
        return std::nullopt;
    return info;
}

// Ages in whole minutes. One below zero lies ahead of the clock: the clock has been set back
// since (or the file was dated by hand), and such a forecast is as stale as an old one, or it
// would stay fresh until the clock caught up, days later.
bool is_recent(int32_t age_minutes, int32_t limit_minutes)
{
    return age_minutes >= 0 && age_minutes < limit_minutes;
}

}

ForecastRequest request_forecast(const CityCode& city_code, const String& fetcher)
{
    get_log() << "WeatherView::reload_weather step 5 (write to queue)\n";
    RequestQueue queue;
    if (!queue.create_write_queue())
        return ForecastRequest::NoQueue;
    get_log() << "WeatherView::reload_weather step 6 (queue created)\n";
    if (!queue.write_message(city_code))
        return ForecastRequest::NotWritten;
    get_log() << "WeatherView::reload_weather step 7 (start daemon)\n";
    // No shell and no command line: the fetcher takes its work from the queue alone. A fetcher
    // that cannot start is not waited for; the city waits for its file all the same.
    if (!platform::spawn_program(native_path(fetcher), {})) {
        get_log() << "WeatherView::reload_weather the fetcher did not start\n";
        return ForecastRequest::FetcherNotStarted;
    }
    return ForecastRequest::FetcherStarted;
}

void reload_weather(WeatherSettings& settings, size_t storage_index, const RefreshView& refresh_view)
{
    bool loaded_file = false;
    for (;;) {
        if (storage_index >= settings.size())
            return;
        City& city = settings.city(storage_index);
        if (WeatherSettings::is_promotion_entry(city))
            return;
        get_log() << "WeatherView::reload_weather start for city = " << city.city << "\n";
        DateTime now = DateTime::now();
        int32_t request_age = minutes_between(now, city.request_date);
        get_log() << "Minutes from request_date = " << request_age << "\n";
        if (is_recent(request_age, REQUEST_AGE_LIMIT_MINUTES + 1) || city.need_reload)
            break;

        get_log() << "WeatherView::reload_weather step 2\n";
        get_log() << "WeatherView::reload_weather city = " << city.city << "\n";
        // Only the promotion entry has no code, and it never gets this far.
        if (city.city_code.empty()) {
            get_log() << "WeatherView::reload_weather refused city_code = " << city.city_code << "\n";
            break;
        }
        if (std::optional<FileInfo> written = forecast_file_written(city)) {
            get_log() << "WeatherView::reload_weather step 3\n";
            int32_t file_age = minutes_since_file_time(written->last_write_file_time());
            get_log() << "Minutes from file modification = " << file_age << "\n";
            if (is_recent(file_age, FILE_AGE_LIMIT_MINUTES)) {
                if (loaded_file) {
                    // The fresh file was read in this call and still carries an old
                    // request_date: reading it again would change nothing.
                    get_log() << "WeatherView::reload_weather fresh file already loaded\n";
                    break;
                }
                get_log() << "WeatherView::reload_weather step 4\n";
                load_from_xml(city);
                loaded_file = true;
                continue; // decide again with the file's request_date
            }
        }
        // The record the fetcher leaves when this try fails is a newer one than this.
        city.failure_mark = fetch_failure_mark(city.city_code);
        if (request_forecast(city.city_code) >= ForecastRequest::FetcherNotStarted) {
            city.need_reload = true;
            get_log() << "Need reload for " << static_cast<int32_t>(storage_index) << " is true\n";
        }
        break;
    }
    if (refresh_view)
        refresh_view();
}

bool waits_for_requested_forecast(const WeatherSettings& settings, size_t storage_index)
{
    if (storage_index >= settings.size())
        return false;
    const City& city = settings.city(storage_index);
    return city.need_reload && !city.city_code.empty();
}

bool pick_up_requested_forecast(WeatherSettings& settings, size_t storage_index, const RefreshView& refresh_view)
{
    if (!waits_for_requested_forecast(settings, storage_index))
        return false;
    City& waiting = settings.city(storage_index);
    std::optional<FileInfo> written = forecast_file_written(waiting);
    if (written) {
        DateTime now = DateTime::now();
        get_log() << "WeatherView::life_cycle file found\n";
        get_log() << "WeatherView::life_cycle file modification at " << written->last_write_time().to_text() << "\n";
        get_log() << "WeatherView::life_cycle now is " << now.to_text() << "\n";
        if (is_recent(minutes_since_file_time(written->last_write_file_time()), FILE_AGE_LIMIT_MINUTES)) {
            load_from_xml(waiting);
            waiting.fetch_failure.reset();
            get_log() << "WeatherView::life_cycle reload_weather\n";
            // need_reload is still set, so this only redraws.
            reload_weather(settings, storage_index, refresh_view);
            waiting.need_reload = false;
            get_log() << "Need reload for " << static_cast<int32_t>(storage_index) << " is false\n";
            return true;
        }
    }
    return pick_up_failed_request(settings, storage_index, refresh_view);
}

bool pick_up_failed_request(WeatherSettings& settings, size_t storage_index, const RefreshView& refresh_view)
{
    if (!waits_for_requested_forecast(settings, storage_index))
        return false;
    City& waiting = settings.city(storage_index);
    // A record newer than the one there was when the request went out: that try is over.
    int64_t mark = fetch_failure_mark(waiting.city_code);
    if (mark == 0 || mark == waiting.failure_mark)
        return false;
    std::optional<FetchFailure> failure = load_fetch_failure(waiting.city_code);
    if (!failure)
        return false;
    waiting.failure_mark = mark;
    waiting.fetch_failure = failure;
    waiting.need_reload = false;
    get_log() << "WeatherView::life_cycle the fetch for " << waiting.city_code << " failed: " << fetch_failure_word(failure->reason)
              << " " << failure->status << "\n";
    get_log() << "Need reload for " << static_cast<int32_t>(storage_index) << " is false\n";
    if (refresh_view)
        refresh_view();
    return true;
}

double seconds_until_stale(const WeatherSettings& settings, size_t storage_index)
{
    if (storage_index >= settings.size())
        return std::numeric_limits<double>::infinity();
    const City& city = settings.city(storage_index);
    if (WeatherSettings::is_promotion_entry(city) || city.need_reload || city.city_code.empty())
        return std::numeric_limits<double>::infinity();
    // Whole minutes are counted: more than 60 of them have passed at 61 minutes.
    int64_t stale_at = city.request_date.ticks() + (REQUEST_AGE_LIMIT_MINUTES + 1) * DateTime::TICKS_PER_MINUTE;
    DateTime now = DateTime::now();
    // A request date a minute or more ahead of the clock is stale already, as reload_weather
    // judges it.
    if (minutes_between(now, city.request_date) < 0)
        return 0.0;
    int64_t left = stale_at - now.ticks();
    return left <= 0 ? 0.0 : static_cast<double>(left) / DateTime::TICKS_PER_SECOND;
}

bool refresh_if_stale(WeatherSettings& settings, size_t storage_index, const RefreshView& refresh_view)
{
    if (storage_index >= settings.size())
        return false;
    City& city = settings.city(storage_index);
    if (WeatherSettings::is_promotion_entry(city) || city.need_reload || city.city_code.empty())
        return false;
    int32_t request_age = minutes_between(DateTime::now(), city.request_date);
    if (is_recent(request_age, REQUEST_AGE_LIMIT_MINUTES + 1))
        return false;
    get_log() << "WeatherView::refresh_if_stale city = " << city.city << " minutes from request_date = " << request_age << "\n";
    reload_weather(settings, storage_index, refresh_view);
    return true;
}
