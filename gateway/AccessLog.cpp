/*
 * Turns one request into one line of log text and appends it to a stream: write takes the current
 * time, common_log_line lays out the fields and passes the client and request line through
 * log_safe, and a mutex keeps lines from different threads whole.
 */
#include "gateway/AccessLog.h"

#include <ctime>

std::string log_safe(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, 0xC3 would be negative; the range test and the table index below
        // need the unsigned value.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            // High half first: a newline, 0x0A, comes out as \x0a.
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string common_log_line(std::string_view client, std::chrono::system_clock::time_point when,
    std::string_view request_line, int status, std::size_t bytes)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts {};
    localtime_r(&seconds, &parts);
    // strftime's %b would follow LC_TIME; the format wants English month names always.
    static constexpr const char* months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    char offset[8];
    std::strftime(offset, sizeof offset, "%z", &parts);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%02d/%s/%04d:%02d:%02d:%02d %s]", parts.tm_mday, months[parts.tm_mon],
        parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec, offset);

    std::string line = client.empty() ? std::string("-") : log_safe(client);
    line += " - - ";
    line += stamp;
    line += " \"" + log_safe(request_line) + "\" " + std::to_string(status) + " ";
    // The format marks an answer without a body by a dash, not 0.
    line += bytes == 0 ? std::string("-") : std::to_string(bytes);
    line += "\n";
    return line;
}

void AccessLog::write(std::string_view client, std::string_view request_line, int status, std::size_t bytes)
{
    std::string line = common_log_line(client, std::chrono::system_clock::now(), request_line, status, bytes);
    // The line is built before locking, so threads wait only for the output; stamps can therefore
    // land slightly out of order.
    std::lock_guard lock(m_lock);
    std::fwrite(line.data(), 1, line.size(), m_stream);
    std::fflush(m_stream);
}
