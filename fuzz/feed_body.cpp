// Arbitrary bytes as a downloaded feed body: decoded, parsed and converted into a record, as
// the fetcher does with every body it receives.

#include "fetcher/FeedConversion.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024 * 1024)
        return 0;
    City city;
    city.city_code = *CityCode::from_text(u"FUZZ0001");
    load_from_yahoo(city, ByteBuffer(data, static_cast<uint32_t>(size)));
    // Every field the conversion filled must make a file that can be written; format the
    // values the way the store does, without touching the disk.
    (void)format_temperature(city.temp, true);
    (void)format_temperature(city.temp, false);
    for (const ForecastDay& day : city.days)
        (void)day.date.to_text();
    return 0;
}
