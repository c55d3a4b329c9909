/*
 * Turns a downloaded weather feed into a City's fields and writes the result to storage. The
 * body's bytes are decoded to UTF-16 and parsed as XML; the item's forecast elements become the
 * city's days, and its condition element gives the current values. Storing is a separate step that
 * takes an already filled City, and it also updates registry values when that city is the one
 * named there as Top.
 */
#include "fetcher/FeedConversion.h"

#include "runtime/Log.h"
#include "runtime/Registry.h"
#include "runtime/WeatherFeed.h"
#include "runtime/Xml.h"

// Stops at the first malformed or cut-off sequence and returns what was decoded before it, so bad
// input shortens the text instead of failing.
String decode_utf8(const uint8_t* bytes, uint32_t length)
{
    String text;
    // Each sequence takes at least one byte and gives one char16_t, so length is enough room.
    text.reserve(length);
    uint32_t i = 0;
    while (i < length) {
        uint8_t lead = bytes[i];
        uint32_t size;
        uint32_t value;
        if (lead < 0x80) {
            size = 1, value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            size = 2, value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            size = 3, value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            size = 4, value = lead & 0x07;
        } else if ((lead & 0xFC) == 0xF8) {
            size = 5, value = lead & 0x03;
        } else if ((lead & 0xFE) == 0xFC) {
            size = 6, value = lead & 0x01;
        } else {
            break; // a continuation byte, 0xFE or 0xFF cannot lead
        }
        // Subtracting keeps the test free of overflow, which i + size could hit; i is below length
        // here.
        if (length - i < size)
            break;
        bool complete = true;
        for (uint32_t k = 1; k < size; ++k) {
            uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                complete = false;
                break;
            }
            // Each continuation byte adds six bits: C2 B0 starts as 2 and becomes (2 << 6) | 0x30
            // = 0xB0, the degree sign.
            value = (value << 6) | (next & 0x3F);
        }
        if (!complete)
            break;
        text.push_back(static_cast<char16_t>(value & 0xFFFF));
        i += size;
    }
    return text;
}

// Reads day, month name and year split by single spaces; a third space ends the scan, so trailing
// text is ignored. An unknown month name leaves month at 0.
DateTime day_date(StringView text)
{
    static constexpr const char16_t* MONTHS[12] = {
        u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec",
    };
    // Unsigned arithmetic: the characters are not checked for being digits, so a long or odd
    // text may overflow, and then wraps instead of being undefined. Such a text makes no date.
    uint32_t day = 0;
    uint32_t month = 0;
    uint32_t year = 0;
    int spaces = 0;
    for (size_t i = 0; i < text.size() && spaces < 3; ++i) {
        char16_t c = text[i];
        if (c == u' ') {
            ++spaces;
            if (spaces == 1) {
                StringView name = text.substr(i + 1, 3);
                for (uint32_t m = 0; m < 12; ++m) {
                    if (name == MONTHS[m]) {
                        month = m + 1;
                        break;
                    }
                }
                // Skips the name: in "11 Feb 2014" i goes from 2 to 5, and the loop's increment
                // lands on the second space.
                i += name.size();
            }
            continue;
        }
        if (spaces == 0)
            day = day * 10 + static_cast<uint32_t>(c - u'0');
        else if (spaces == 2)
            year = year * 10 + static_cast<uint32_t>(c - u'0');
    }
    CalendarFields fields;
    fields.year = static_cast<int32_t>(year);
    fields.month = static_cast<int32_t>(month);
    fields.day = static_cast<int32_t>(day);
    return DateTime::from_fields(fields);
}

// The city is filled before the feed check, so it may have changed even when the result is false.
bool load_from_yahoo(City& city, const ByteBuffer& body)
{
    String text = decode_utf8(body.data(), body.size());
    XmlDocument document = load_text(text);
    XmlNode item = find_child(find_child(find_child(document, u"rss"), u"channel"), u"item");
    XmlNode condition = find_child(item, u"yweather:condition");

    int32_t count = child_count(item);
    for (int32_t i = 0; i < count; ++i) {
        XmlNode child = child_at(item, i);
        if (node_name(child) != u"yweather:forecast")
            continue;
        ForecastDay day;
        String date_text;
        get_attribute(child, u"low", day.low);
        get_attribute(child, u"high", day.high);
        get_attribute(child, u"code", day.code);
        get_attribute(child, u"date", date_text);
        day.date = day_date(date_text);
        // Days are appended to those the city already holds.
        city.days.push_back(day);
    }

    get_attribute(condition, u"temp", city.temp);
    get_attribute(condition, u"code", city.code);
    get_attribute(condition, u"date", city.rdate);
    get_log() << "load_from_yahoo city = " << city.city << "\n";
    return is_weather_feed(document);
}

bool store_forecast(const City& city)
{
    String top;
    reg_get_string(APPLICATION_KEY, u"Top", top);
    bool saved = save_forecast(city);
    // Only the Top city goes on to the registry values; the result reports the forecast save
    // alone.
    if (top.empty() || top != city.city_code.text())
        return saved;
    bool celsius = true;
    reg_get_bool(APPLICATION_KEY, u"Degree", &celsius);
    // The DWORD holds the code's 32 bits: -1 (no condition) is 0xFFFFFFFF.
    reg_set_dword(APPLICATION_KEY, u"TopCode", static_cast<uint32_t>(city.code));
    String text = city.temp == NO_TEMPERATURE ? String() : format_temperature(city.temp, celsius);
    reg_set_string(APPLICATION_KEY, u"TopTemp", text);
    return saved;
}
