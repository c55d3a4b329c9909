#pragma once
// A city code that has been checked where it came in (a queue message, settings.xml, a forecast
// file read back, the registry's "Top", a feed query): exactly eight upper-case ASCII letters
// or digits, the one form the city database and the feed server know. Codes make file names,
// URLs and queue messages, so nothing else may ever become one (not even the same code in
// lower case, which would name a second forecast file the server never answers for); past the
// edge, code carries a CityCode and checks nothing again.

#include "runtime/String.h"

#include <optional>
#include <string>
#include <string_view>

class LogStream;

class CityCode {
public:
    static constexpr size_t LENGTH = 8;

    // No code: a record not tied to a city (the promotion entry, a record being filled).
    CityCode() = default;

    // The code in `text`, or none when it is not exactly eight upper-case ASCII letters or digits.
    static std::optional<CityCode> from_text(StringView text);
    static std::optional<CityCode> from_utf8(std::string_view text);

    static bool is_valid(StringView text) { return is_valid_text(text); }
    static bool is_valid(std::string_view text) { return is_valid_text(text); }

    bool empty() const { return m_text.empty(); }
    const String& text() const { return m_text; }
    // The same eight characters as UTF-8 (ASCII), for URLs and file names.
    std::string utf8() const { return narrow_low_bytes(m_text); }

    friend bool operator==(const CityCode&, const CityCode&) = default;

private:
    explicit CityCode(String text)
        : m_text(std::move(text))
    {
    }

    template<typename Text>
    static bool is_valid_text(Text text)
    {
        if (text.size() != LENGTH)
            return false;
        for (auto c : text) {
            bool upper_or_digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
            if (!upper_or_digit)
                return false;
        }
        return true;
    }

    String m_text;
};

// The code's text ("" for none) in a log line.
LogStream& operator<<(LogStream& log, const CityCode& code);
