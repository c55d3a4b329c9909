#pragma once
// What a weather feed is, for every program that makes or takes one: the gateway answers 200
// only with a body that passes, and the fetcher writes a forecast file only from one that does,
// so the two always agree.
//
// A feed is an `rss/channel/item` whose item holds the current conditions
// (`yweather:condition`) or at least one forecast day (`yweather:forecast`). A captive portal's
// page, a proxy's error page, a wrapped query result or an error feed with no weather in it is
// none, and must not replace a forecast.

#include "runtime/Xml.h"

// `document`: the parsed body (load_text). An empty document is no feed.
bool is_weather_feed(const XmlNode& document);
