#include "fetcher/WLoader.h"

#include "runtime/Log.h"

WLoader::WLoader()
{
    get_log() << "Wloader constructor\n";
}

WLoader::~WLoader() = default;

bool WLoader::get_weather(const String& city_code)
{
    get_log() << "WLoader::get_weather city_code = " << city_code << "\n";
    // Nothing is downloaded yet, so nothing is in flight: the caller must not wait for a stop.
    return true;
}
