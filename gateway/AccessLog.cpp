/*
 * Formats requests as log lines and hands them to a background thread that writes them to a
 * stream. Callers append finished lines to a pending block under one lock; the thread swaps that
 * block out, then writes and flushes it with the lock released, so requests can keep adding
 * meanwhile. Two running counts, lines added and lines written, let a flush know when its lines
 * have gone out.
 */
#include "gateway/AccessLog.h"

#include <ctime>

std::string log_safe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    append_log_safe(out, text);
    return out;
}

void append_log_safe(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    for (char c : text) {
        // Plain char may be signed, so the range tests and the shift need the unsigned value: byte
        // 0xE9 gives hex[14] and hex[9], written as \xe9.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
}

namespace {

std::string stamp_of(std::time_t seconds)
{
    std::tm parts {};
    localtime_r(&seconds, &parts);
    // strftime's %b would follow LC_TIME; the format wants English month names always.
    static constexpr const char* months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    char offset[8];
    std::strftime(offset, sizeof offset, "%z", &parts);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%02d/%s/%04d:%02d:%02d:%02d %s]", parts.tm_mday, months[parts.tm_mon],
        parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec, offset);
    return stamp;
}

// The line after its stamp.
void append_rest(std::string& out, std::string_view request_line, int status, std::size_t bytes)
{
    out += " \"";
    append_log_safe(out, request_line);
    char numbers[48];
    // A body of zero bytes is logged as "-" instead of 0.
    int length = bytes == 0 ? std::snprintf(numbers, sizeof numbers, "\" %d -\n", status)
                            : std::snprintf(numbers, sizeof numbers, "\" %d %zu\n", status, bytes);
    out.append(numbers, static_cast<std::size_t>(length));
}

void append_client(std::string& out, std::string_view client)
{
    if (client.empty())
        out += '-';
    else
        append_log_safe(out, client);
    out += " - - ";
}

}

std::string common_log_line(std::string_view client, std::chrono::system_clock::time_point when,
    std::string_view request_line, int status, std::size_t bytes)
{
    std::string line;
    append_client(line, client);
    line += stamp_of(std::chrono::system_clock::to_time_t(when));
    append_rest(line, request_line, status, bytes);
    return line;
}

// The thread starts in the initializer list and uses the other members at once; m_writer is
// declared last, so they are all built by then.
AccessLog::AccessLog(std::FILE* stream)
    : m_stream(stream)
    , m_writer([this] { write_out(); })
{
}

AccessLog::~AccessLog()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_writer.join();
}

// Call with m_lock held: the cached stamp is shared by all requests.
void AccessLog::append_stamp(std::string& out, std::time_t now)
{
    if (now != m_stamp_second) {
        m_stamp = stamp_of(now);
        m_stamp_second = now;
    }
    out += m_stamp;
}

void AccessLog::write(std::string_view client, std::string_view request_line, int status, std::size_t bytes)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    bool was_empty;
    {
        std::lock_guard lock(m_lock);
        was_empty = m_pending.empty();
        append_client(m_pending, client);
        append_stamp(m_pending, now);
        // The count goes up under the same lock as the append, so it matches the lines in the
        // block.
        append_rest(m_pending, request_line, status, bytes);
        ++m_added;
    }
    // A writer busy with the last block finds this line when it comes back for the next.
    if (was_empty)
        m_changed.notify_all();
}

void AccessLog::flush()
{
    // Lines added after this point don't prolong the wait: with 7 added on entry, it ends once
    // m_written reaches 7.
    std::unique_lock lock(m_lock);
    const std::uint64_t wanted = m_added;
    m_changed.wait(lock, [&] { return m_written >= wanted; });
}

void AccessLog::write_out()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_pending.empty(); });
        // Woken with nothing pending means stopping, so lines still waiting at shutdown are
        // written before the thread ends.
        if (m_pending.empty())
            return;
        m_writing.swap(m_pending);
        const std::uint64_t lines = m_added;
        lock.unlock();
        std::fwrite(m_writing.data(), 1, m_writing.size(), m_stream);
        std::fflush(m_stream);
        m_writing.clear();
        lock.lock();
        m_written = lines;
        m_changed.notify_all();
    }
}
