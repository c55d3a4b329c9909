/*
 * Checks the access log line as an exact string, then with hostile input, where what counts is
 * that one request stays one line.
 */
#include "gateway/AccessLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(AccessLog, WritesTheCommonLogFormat)
{
    // The line carries local time and its offset, so the zone is pinned to get +0000 on any
    // machine.
    setenv("TZ", "UTC", 1);
    tzset();
    auto when = std::chrono::system_clock::from_time_t(1797585300); // 2026-12-18 09:15:00 UTC
    EXPECT_EQ(common_log_line("127.0.0.1", when, "GET /forecastrss?p=GMXX0007&u=c HTTP/1.1", 200, 1423),
        "127.0.0.1 - - [18/Dec/2026:09:15:00 +0000] \"GET /forecastrss?p=GMXX0007&u=c HTTP/1.1\" 200 1423\n");
    EXPECT_EQ(common_log_line("::1", when, "GET / HTTP/1.0", 404, 0), "::1 - - [18/Dec/2026:09:15:00 +0000] \"GET / HTTP/1.0\" 404 -\n");
}

TEST(AccessLog, OutsideTextCannotForgeOrSplitALine)
{
    auto when = std::chrono::system_clock::from_time_t(0);
    // Quote and backslash gain a backslash, while newline, 0x7f and non-ASCII bytes become \x0a,
    // \x7f, \xc3\xa9. The empty client is written as "-".
    std::string line = common_log_line("", when, "GET /\"x\\\n127.0.0.1 - - [forged] \x7f\xC3\xA9 HTTP/1.1", 200, 5);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_NE(line.find("\"GET /\\\"x\\\\\\x0a127.0.0.1 - - [forged] \\x7f\\xc3\\xa9 HTTP/1.1\" 200 5"), std::string::npos) << line;
    EXPECT_EQ(line.rfind("- - - [", 0), 0u) << line;
}

}
