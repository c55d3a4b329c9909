/*
 * Turns one place and its parsed forecast into the RSS text that the gateway serves. The document
 * is built front to back by appending to one string, so the order of the statements is the order
 * of the elements. Names, dates and other variable text pass through one escaping step, directly
 * or inside the attribute builder. Values the forecast lacks leave out their attribute or element
 * instead of standing empty. The gateway also puts the Celsius form through its weather check
 * before caching an answer, so a change to the elements here can turn good answers into failures.
 */
#include "gateway/FeedWriter.h"

#include "gateway/ConditionCode.h"

#include <charconv>
#include <vector>

namespace {

// Text for attribute values and element content. The place names are checked UTF-8 without
// control characters (the table reader sees to that); here only XML's own marks are escaped.
std::string escaped(std::string_view text)
{
    // Quotes are replaced too, so the result fits both element content and a quoted attribute. An
    // ampersand that already starts an entity is escaped again, so callers must pass raw text and
    // escape it once.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string coordinate(double value)
{
    char text[32];
    // to_chars ignores the locale, so the decimal mark is a point everywhere. Four decimals are
    // written first and then trimmed: 13.4050 becomes 13.405, and 52.0000 stops at 52.0. A number
    // too long for the buffer would give an empty string.
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    std::string result(text, error == std::errc() ? end : text);
    // "52.5200" reads better as "52.52"; keep at least one decimal.
    while (result.size() > 1 && result.back() == '0' && result[result.size() - 2] != '.')
        result.pop_back();
    return result;
}

class Attributes {
public:
    Attributes& add(const char* name, std::string_view value)
    {
        // Each pair brings its own leading space, so the text can directly follow an element name.
        // Only the value is escaped; the name must already be a valid attribute name.
        m_text.append(" ").append(name).append("=\"").append(escaped(value)).append("\"");
        return *this;
    }
    Attributes& add(const char* name, int value) { return add(name, std::to_string(value)); }
    // A reference into the object. On the temporaries in write_feed it must be used up within the
    // same statement, as the concatenations there do.
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// The table names places as "city, region, country" (or shorter); the location element wants
// them apart, as the old feed had them.
struct Location {
    std::string city;
    std::string region;
    std::string country;
    std::string title;
};

Location location_of(const Place& place)
{
    std::vector<std::string> parts;
    std::string_view rest = place.name;
    while (true) {
        std::size_t comma = rest.find(", ");
        // Even an empty name stores one part here, so parts.front() below has something to read.
        parts.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 2);
    }
    Location location;
    location.city = parts.front().empty() ? place.code : parts.front();
    // The last of several parts is the country and those between form the region: "A, B, C, D"
    // gives region "B, C", and "A, D" leaves it empty. A single part takes its country from
    // place.country instead.
    if (parts.size() >= 2) {
        location.country = parts.back();
        for (std::size_t i = 1; i + 1 < parts.size(); ++i)
            location.region += (i > 1 ? ", " : "") + parts[i];
        location.title = place.name;
    } else {
        location.country = place.country;
        location.title = location.city + (place.country.empty() ? "" : ", " + place.country);
    }
    return location;
}

}

std::string write_feed(const Place& place, const UpstreamForecast& forecast, TemperatureUnit unit)
{
    const Location location = location_of(place);
    const std::string& title = location.title;
    const std::string attribution = std::string(ATTRIBUTION) + " (" + LICENCE + ")";
    std::string feed;
    feed.reserve(4096);
    feed += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    feed += "<rss version=\"2.0\" xmlns:yweather=\"http://xml.weather.yahoo.com/ns/rss/1.0\" xmlns:geo=\"http://www.w3.org/2003/01/geo/wgs84_pos#\">\n";
    feed += "<channel>\n";
    feed += "<title>" + escaped(title + " - " + attribution) + "</title>\n";
    feed += "<link>" + escaped(ATTRIBUTION_LINK) + "</link>\n";
    feed += "<description>" + escaped("Weather for " + title + ". " + ATTRIBUTION + ", licensed under " + LICENCE + " (" + LICENCE_LINK + ").") + "</description>\n";
    feed += "<language>en-us</language>\n";
    // RSS counts this in minutes. It is fixed text, equal to the default fresh_for in
    // GatewaySettings.
    feed += "<ttl>30</ttl>\n";
    feed += "<yweather:location" + Attributes().add("city", location.city).add("region", location.region).add("country", location.country).text() + "/>\n";
    feed += "<yweather:units" + Attributes().add("temperature", unit == TemperatureUnit::Celsius ? "C" : "F").text() + "/>\n";

    const CurrentConditions* current = forecast.current ? &*forecast.current : nullptr;
    // Sunrise and sunset of the observation's day, as the old feed's astronomy element had them.
    if (current && current->time) {
        // The first day with this date and both sun times is used; if there is none, the element
        // is left out.
        PlaceDay today = std::chrono::floor<std::chrono::days>(*current->time);
        for (const UpstreamDay& day : forecast.days) {
            if (day.date == today && day.sunrise && day.sunset) {
                feed += "<yweather:astronomy" + Attributes().add("sunrise", feed_clock_time(*day.sunrise)).add("sunset", feed_clock_time(*day.sunset)).text() + "/>\n";
                break;
            }
        }
    }

    feed += "<item>\n";
    // Empty without current conditions or without their time. The title, pubDate and condition
    // date all test this one string, so they appear or vanish together.
    std::string observed = current && current->time ? feed_observation_date(*current->time, forecast.zone) : std::string();
    feed += "<title>" + escaped("Conditions for " + title + (observed.empty() ? std::string() : " at " + observed)) + "</title>\n";
    feed += "<geo:lat>" + coordinate(place.latitude) + "</geo:lat>\n";
    feed += "<geo:long>" + coordinate(place.longitude) + "</geo:long>\n";
    feed += "<link>" + escaped(ATTRIBUTION_LINK) + "</link>\n";
    if (!observed.empty())
        feed += "<pubDate>" + escaped(observed) + "</pubDate>\n";

    if (current) {
        int code = feed_condition_code(current->wmo_code, current->day ? DayPart::Day : DayPart::Night);
        Attributes condition;
        condition.add("text", condition_text(code)).add("code", code);
        if (current->temperature)
            condition.add("temp", current->temperature->whole_degrees(unit));
        if (!observed.empty())
            condition.add("date", observed);
        feed += "<yweather:condition" + condition.text() + "/>\n";
    }

    feed += "<description>" + escaped(attribution) + "</description>\n";
    for (const UpstreamDay& day : forecast.days) {
        int code = feed_condition_code(day.wmo_code, DayPart::Day);
        Attributes attributes;
        attributes.add("day", english_weekday(day.date)).add("date", feed_day_date(day.date));
        if (day.low)
            attributes.add("low", day.low->whole_degrees(unit));
        if (day.high)
            attributes.add("high", day.high->whole_degrees(unit));
        attributes.add("text", condition_text(code)).add("code", code);
        feed += "<yweather:forecast" + attributes.text() + "/>\n";
    }
    // The code identifies the place, not one forecast, so the guid stays the same when the weather
    // changes. It is no URL, hence isPermaLink is false.
    feed += "<guid isPermaLink=\"false\">" + escaped(place.code) + "</guid>\n";
    feed += "</item>\n</channel>\n</rss>\n";
    return feed;
}
