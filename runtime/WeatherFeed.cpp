/*
 * Takes the first match at each level; a missing level gives an empty handle that later lookups
 * pass on, so one check covers them all.
 */
#include "runtime/WeatherFeed.h"

bool is_weather_feed(const XmlNode& document)
{
    XmlNode item = find_child(find_child(find_child(document, u"rss"), u"channel"), u"item");
    if (item.is_empty())
        return false;
    if (!find_child(item, u"yweather:condition").is_empty())
        return true;
    int32_t count = child_count(item);
    for (int32_t i = 0; i < count; ++i) {
        if (node_name(child_at(item, i)) == u"yweather:forecast")
            return true;
    }
    return false;
}
