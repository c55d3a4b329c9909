/*
 * Leaves the transfer to HTTPRequest and keeps the code by which WLoader spots doubled requests.
 */
#include "fetcher/WeatherRequest.h"

WeatherRequest::WeatherRequest(const CityCode& city_code, const String& url, const String& method,
    HTTPRequestListener* listener, const String& agent)
    : HTTPRequest(url, method, listener, agent)
    , m_city_code(city_code)
{
}
