/*
 * Checks the lines of the gateway's access log at two levels. Two tests hand common_log_line() a
 * fixed time and compare the text it makes; the third sends lines from several threads through an
 * AccessLog into a temporary file and parses them back.
 */
#include "gateway/AccessLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(AccessLog, WritesTheCommonLogFormat)
{
    // The expected hour and +0000 hold in UTC; tzset() makes the C library take up the changed TZ.
    setenv("TZ", "UTC", 1);
    tzset();
    auto when = std::chrono::system_clock::from_time_t(1797585300); // 2026-12-18 09:15:00 UTC
    EXPECT_EQ(common_log_line("127.0.0.1", when, "GET /forecastrss?p=GMXX0007&u=c HTTP/1.1", 200, 1423),
        "127.0.0.1 - - [18/Dec/2026:09:15:00 +0000] \"GET /forecastrss?p=GMXX0007&u=c HTTP/1.1\" 200 1423\n");
    // A size of 0 is written as "-".
    EXPECT_EQ(common_log_line("::1", when, "GET / HTTP/1.0", 404, 0), "::1 - - [18/Dec/2026:09:15:00 +0000] \"GET / HTTP/1.0\" 404 -\n");
}

TEST(AccessLog, OutsideTextCannotForgeOrSplitALine)
{
    auto when = std::chrono::system_clock::from_time_t(0);
    std::string line = common_log_line("", when, "GET /\"x\\\n127.0.0.1 - - [forged] \x7f\xC3\xA9 HTTP/1.1", 200, 5);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    // Quote and backslash get a backslash, other unprintable or non-ASCII bytes become \x and two
    // hex digits: the line feed is \x0a.
    EXPECT_NE(line.find("\"GET /\\\"x\\\\\\x0a127.0.0.1 - - [forged] \\x7f\\xc3\\xa9 HTTP/1.1\" 200 5"), std::string::npos) << line;
    EXPECT_EQ(line.rfind("- - - [", 0), 0u) << line;
}

TEST(AccessLog, LinesWrittenInBatchesAreAllThereWholeAndInOrder)
{
    // Four threads log at once; a flush waits for every line logged before it, and the end of
    // the log writes what is left. Each thread's lines keep their order, none is cut.
    std::FILE* stream = std::tmpfile();
    ASSERT_TRUE(stream);
    constexpr int THREADS = 4, LINES = 5000;
    auto read_all = [&] {
        // C asks for a flush or a reposition between writing a stream and reading it.
        std::fflush(stream);
        std::rewind(stream);
        std::string text;
        char buffer[65536];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stream))
            text.append(buffer, n);
        return text;
    };
    {
        AccessLog log(stream);
        log.write("10.0.0.1", "GET /first HTTP/1.1", 200, 1);
        log.flush();
        EXPECT_NE(read_all().find("\"GET /first HTTP/1.1\" 200 1\n"), std::string::npos);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < LINES; ++i)
                    log.write("10.0.0." + std::to_string(t), "GET /" + std::to_string(i) + " HTTP/1.1", 200, 1423);
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    const std::string text = read_all();
    std::fclose(stream);
    std::vector<int> next(THREADS, 0);
    std::size_t lines = 0;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
        const std::string line = text.substr(start, end - start);
        if (lines == 0)
            continue;
        int thread = -1, number = -1;
        // The time stamp is skipped, so two numbers are converted. Text after the last one does
        // not affect the count, hence the separate check of the line's end.
        ASSERT_EQ(std::sscanf(line.c_str(), "10.0.0.%d - - [%*[^]]] \"GET /%d HTTP/1.1\" 200 1423", &thread, &number), 2) << line;
        ASSERT_TRUE(thread >= 0 && thread < THREADS) << line;
        EXPECT_EQ(number, next[thread]++) << line;
        ASSERT_EQ(line.substr(line.size() - 5), " 1423") << line;
    }
    // The first line and 4 * 5000 more: 20001.
    EXPECT_EQ(lines, std::size_t(1 + THREADS * LINES));
}

}
