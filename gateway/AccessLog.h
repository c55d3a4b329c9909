#pragma once
// One line per request in the common log format, the form web servers write and log tools read:
//
//     127.0.0.1 - - [18/Dec/2026:09:30:50 +0000] "GET /forecastrss?p=ABCD0123&u=c HTTP/1.1" 200 1423
//
// The request line comes from outside, so quotes, backslashes and every byte that is not
// printable ASCII are written as \" \\ and \xHH: a client cannot forge or split log lines.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Outside text made safe for a log line: \" \\ and \xHH for what is not printable ASCII.
std::string log_safe(std::string_view text);
// The same, appended to `out`.
void append_log_safe(std::string& out, std::string_view text);

std::string common_log_line(std::string_view client, std::chrono::system_clock::time_point when,
    std::string_view request_line, int status, std::size_t bytes);

// The lines go out in batches: a request adds its line to a block in memory, and a writer
// thread of the log's own writes the block whenever it holds something, one write (and flush)
// for every line that came while the last write went out. An idle gateway's line is written
// at once; under load one write carries hundreds. Lines keep their order, and the destructor
// writes what is left.
class AccessLog {
public:
    explicit AccessLog(std::FILE* stream);
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    void write(std::string_view client, std::string_view request_line, int status, std::size_t bytes);
    // Returns once every line written before the call is in the stream.
    void flush();

private:
    void write_out();
    // The "[18/Dec/2026:09:15:00 +0000]" of this second (made again when the second changes).
    void append_stamp(std::string& out, std::time_t now);

    std::FILE* m_stream;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Lines waiting for the writer; the writer swaps it with its own block, so both keep their
    // room and a line costs no allocation once the blocks have grown.
    std::string m_pending;
    std::string m_writing;
    std::uint64_t m_added { 0 };
    std::uint64_t m_written { 0 };
    bool m_stopping { false };
    std::time_t m_stamp_second { -1 };
    std::string m_stamp;
    std::thread m_writer;
};