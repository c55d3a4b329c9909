#pragma once
// The dates of HTTP and the conditional GET: what lets an HTTP cache in front of the gateway
// ask again only whether the feed it holds is still the one served.

#include <chrono>
#include <optional>
#include <string>

// An HTTP date (IMF-fixdate), in English whatever the process locale: "Fri, 18 Dec 2026 10:15:00 GMT".
std::string http_date(std::chrono::system_clock::time_point when);

// An IMF-fixdate back into a time; nothing for any other form (the obsolete forms are not
// taken: a cache then simply gets the whole answer), and for a date the clock cannot hold.
std::optional<std::chrono::system_clock::time_point> read_http_date(const std::string& text);

// Whether a conditional GET already has the feed of entity tag `tag`, fetched at `fetched`:
// If-None-Match names the tag (or "*"), or, without If-None-Match, If-Modified-Since is not
// before its Last-Modified. The headers are the request's values, unset when it has none.
bool is_not_modified_by(const std::optional<std::string>& if_none_match, const std::optional<std::string>& if_modified_since,
    const std::string& tag, std::chrono::system_clock::time_point fetched);
