#pragma once
// From the weather feed to the forecast record and file: the feed's text decoding, its day
// dates, the conversion of the feed document into a City, and the store that writes the
// forecast file and, for the city named by "Top", the "TopCode" and "TopTemp" values.

#include "fetcher/ByteBuffer.h"
#include "fetcher/Forecast.h"
#include "runtime/DateTime.h"
#include "runtime/String.h"

#include <cstdint>

// The feed's bytes as UTF-16, one unit per character (values above U+FFFF are truncated to 16
// bits). Decoding stops, keeping what it has, at a byte that cannot start a sequence, at a
// sequence cut short by the end of the bytes, and at a sequence with a byte that does not
// continue it.
String decode_utf8(const uint8_t* bytes, uint32_t length);

// A forecast day's date as the feed writes it ("15 Mar 2006": day, English month abbreviation,
// year, single spaces) at midnight; the DateTime 0 when the fields make no date (a month that
// is not one of the twelve abbreviations, exactly as written, gives month 0).
DateTime day_date(StringView text);

// Fills the record's current conditions and its days (appended in feed order) from a feed
// body. What the feed lacks keeps its value; a body that does not parse changes nothing.
// Returns whether the body is a feed at all (is_weather_feed: rss/channel/item with the
// current conditions or at least one forecast day; a feed without the conditions leaves `temp`
// -1000 and `code` -1). A 200 answer that is none (a captive portal, a proxy's error page, a
// wrong "FeedServer") is no forecast, and must not replace one.
bool load_from_yahoo(City& city, const ByteBuffer& body);

// Writes the record's forecast file and, when the registry value "Top" names the record's
// code, "TopCode" and "TopTemp" (in the unit "Degree" selects). Returns whether the file was
// written (save_forecast logs why not).
bool store_forecast(const City& city);
