#pragma once
// A feed download for one city: an HTTPRequest that remembers the code it was started for.

#include "fetcher/HTTPRequest.h"
#include "runtime/CityCode.h"
#include "runtime/String.h"

class WeatherRequest : public HTTPRequest {
public:
    WeatherRequest(const CityCode& city_code, const String& url, const String& method,
        HTTPRequestListener* listener, const String& agent);

    const CityCode& city_code() const { return m_city_code; }

private:
    CityCode m_city_code;
};
