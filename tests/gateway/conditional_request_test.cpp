// The dates of the conditional GET as a cache in front sends them back: only the IMF-fixdate
// form is read, and a date the clock cannot hold (before 1970 or after 2262) is read as none
// instead of overflowing on the way in.

#include "gateway/ConditionalRequest.h"

#include <gtest/gtest.h>

using namespace std::chrono;

TEST(ConditionalRequest, ReadsTheDatesItWritesAndNoOthers)
{
    // The upper limit is the last whole second that fits a signed 64-bit count of nanoseconds:
    // 2^63 - 1 ns is 9223372036.85 s, so 23:47:16 is read and 23:47:17 is not.
    struct Case {
        const char* text;
        // Empty means the text must be refused. It can't be written as 0, because 0 is a valid
        // date here, the first second of 1970.
        std::optional<long long> seconds; // since 1970
    } cases[] = {
        { "Fri, 18 Dec 2026 10:15:00 GMT", 1797588900 },
        { "Thu, 01 Jan 1970 00:00:00 GMT", 0 },
        { "Fri, 11 Apr 2262 23:47:16 GMT", 9223372036 },
        { "Fri, 11 Apr 2262 23:47:17 GMT", std::nullopt },
        { "Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt },
        { "Fri, 01 Jan -999 00:00:00 GMT", std::nullopt },
        { "Wed, 31 Dec 1969 23:59:59 GMT", std::nullopt },
        { "Friday, 18-Dec-26 10:15:00 GMT", std::nullopt },
        { "Fri, 18 Dec 2026 10:15:00 UTC", std::nullopt },
        { "Fri, 18 Dec 2026 10:15:00 GMT ", std::nullopt },
        { "Fri, 18 Foo 2026 10:15:00 GMT", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = read_http_date(c.text);
        // Ends the test on a mismatch, since the lines below dereference both optionals.
        ASSERT_EQ(read.has_value(), c.seconds.has_value());
        if (read) {
            EXPECT_EQ(duration_cast<seconds>(read->time_since_epoch()).count(), *c.seconds);
            EXPECT_EQ(http_date(*read), c.text);
        }
    }
}

TEST(ConditionalRequest, TheTagWinsOverTheDate)
{
    // The quotes belong to the tag, as they do in the header.
    const std::string tag = "\"0123456789abcdef\"";
    system_clock::time_point fetched = system_clock::from_time_t(1797588900);
    const std::string at = "Fri, 18 Dec 2026 10:15:00 GMT";
    const std::string before = "Fri, 18 Dec 2026 10:14:59 GMT";
    EXPECT_TRUE(is_not_modified_by(tag, std::nullopt, tag, fetched));
    EXPECT_TRUE(is_not_modified_by("W/" + tag, std::nullopt, tag, fetched));
    EXPECT_TRUE(is_not_modified_by("\"other\", " + tag, std::nullopt, tag, fetched));
    EXPECT_TRUE(is_not_modified_by(" *", std::nullopt, tag, fetched));
    EXPECT_FALSE(is_not_modified_by("\"other\"", at, tag, fetched)) << "a tag that differs decides, whatever the date";
    EXPECT_TRUE(is_not_modified_by(std::nullopt, at, tag, fetched));
    // The caller's copy is one second older than the answer, so it has to be sent again.
    EXPECT_FALSE(is_not_modified_by(std::nullopt, before, tag, fetched));
    // This date can't be read, so it counts as no date at all and the full answer is sent,
    // although 9999 lies after the fetch.
    EXPECT_FALSE(is_not_modified_by(std::nullopt, "Fri, 31 Dec 9999 23:59:59 GMT", tag, fetched));
    EXPECT_FALSE(is_not_modified_by(std::nullopt, std::nullopt, tag, fetched));
}
