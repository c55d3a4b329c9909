#pragma once
// One line per request in the common log format, the form web servers write and log tools read:
//
//     127.0.0.1 - - [18/Dec/2026:09:30:50 +0000] "GET /forecastrss?p=ABCD0123&u=c HTTP/1.1" 200 1423
//
// The request line comes from outside, so quotes, backslashes and every byte that is not
// printable ASCII are written as \" \\ and \xHH: a client cannot forge or split log lines.

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

// Outside text made safe for a log line: \" \\ and \xHH for what is not printable ASCII.
std::string log_safe(std::string_view text);

std::string common_log_line(std::string_view client, std::chrono::system_clock::time_point when,
    std::string_view request_line, int status, std::size_t bytes);

class AccessLog {
public:
    explicit AccessLog(std::FILE* stream) : m_stream(stream) { }

    void write(std::string_view client, std::string_view request_line, int status, std::size_t bytes);

private:
    std::FILE* m_stream;
    std::mutex m_lock;
};
