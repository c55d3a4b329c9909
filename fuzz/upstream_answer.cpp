// The upstream's JSON answer comes from the network: read it, and write the feed from whatever
// was read, in both units. Neither may crash, hang or write a feed that is not plain text.

#include "gateway/FeedWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Place place { "FUZZ0001", 52.52437, 13.41053, "DE", "Fuzz & <Town>" };
    UpstreamReading reading = read_upstream_answer(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reading.forecast)
        return 0;
    for (TemperatureUnit unit : { TemperatureUnit::Celsius, TemperatureUnit::Fahrenheit }) {
        std::string feed = write_feed(place, *reading.forecast, unit);
        if (reading.forecast->days.size() > MOST_FORECAST_DAYS)
            std::abort();
        // The feed is built from checked values only: no control characters but newlines.
        for (char c : feed)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n')
                std::abort();
    }
    return 0;
}
