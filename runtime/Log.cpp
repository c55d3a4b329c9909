#include "runtime/Log.h"

// Sections: the two stream kinds, get_log with the switch between them, the insertions and
// fatal_error.

#include "platform/FileSystem.h"
#include "runtime/Paths.h"
#include "runtime/Registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

class NullLogStream final : public LogStream {
public:
    void write(const char16_t*, const char16_t*) override { }
    void flush() override { }
};

class FileLogStream final : public LogStream {
public:
    explicit FileLogStream(const String& path)
    {
        // Every start of logging begins a new log, but only the one process that writes the
        // file now may empty it: a second copy that is about to give up (a second Nimbor, a
        // second Weather handing over its command line) would otherwise empty the running
        // one's log, whose later lines would then land after a hole of zeros. The writer holds
        // a lock on the file for as long as it logs; a copy that cannot have it adds its lines
        // at the end. Every write goes to the end (O_APPEND), so neither overwrites the other.
        m_fd = platform::open_file(native_path(path), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        if (flock(m_fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(m_fd, 0) == 0) {
            static constexpr unsigned char byte_order_mark[] = { 0xFF, 0xFE };
            write_all(byte_order_mark, sizeof byte_order_mark);
        }
    }

    ~FileLogStream() override
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    // A line is usually several insertions. Each thread gathers its own insertions and hands the
    // file whole lines, so that a worker thread's line never lands inside the main thread's.
    // What follows the last line feed waits for the rest of its line, or for flush().
    void write(const char16_t* begin, const char16_t* end) override
    {
        if (begin == end)
            return;
        PendingLine& pending = pending_line();
        const char16_t* line_end = end;
        while (line_end != begin && line_end[-1] != u'\n')
            --line_end;
        append_little_endian(pending.bytes, begin, end);
        if (line_end == begin)
            return;
        size_t whole = pending.bytes.size() - static_cast<size_t>(end - line_end) * 2;
        write_out(pending, whole);
    }

    void flush() override
    {
        PendingLine& pending = pending_line();
        if (!pending.bytes.empty())
            write_out(pending, pending.bytes.size());
        std::lock_guard guard(m_lock);
        if (m_fd >= 0)
            fdatasync(m_fd);
    }

    // Stops writing for good. A stream that logging switched away from may still be in the
    // hands of another thread in the middle of its line, so it is retired, never destroyed.
    // Closing the file lets go of its lock, so a later start of logging may empty it.
    void retire()
    {
        std::lock_guard guard(m_lock);
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    struct PendingLine {
        const FileLogStream* stream { nullptr };
        std::vector<unsigned char> bytes;
    };

    // The calling thread's unfinished line on this stream; a line begun on a stream that
    // logging has since switched away from is dropped.
    PendingLine& pending_line()
    {
        thread_local PendingLine pending;
        if (pending.stream != this) {
            pending.stream = this;
            pending.bytes.clear();
        }
        return pending;
    }

    // Little-endian bytes, two per unit, whatever the machine's own order.
    static void append_little_endian(std::vector<unsigned char>& bytes, const char16_t* begin, const char16_t* end)
    {
        for (const char16_t* unit = begin; unit != end; ++unit) {
            bytes.push_back(static_cast<unsigned char>(*unit & 0xFF));
            bytes.push_back(static_cast<unsigned char>(*unit >> 8));
        }
    }

    // One write of the first `count` pending bytes.
    void write_out(PendingLine& pending, size_t count)
    {
        {
            std::lock_guard guard(m_lock);
            write_all(pending.bytes.data(), count);
        }
        pending.bytes.erase(pending.bytes.begin(), pending.bytes.begin() + static_cast<std::ptrdiff_t>(count));
    }

    // Called with m_lock held (or from the constructor).
    void write_all(const unsigned char* bytes, size_t count)
    {
        while (m_fd >= 0 && count > 0) {
            ssize_t written = ::write(m_fd, bytes, count);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            bytes += written;
            count -= static_cast<size_t>(written);
        }
    }

    std::mutex m_lock;
    int m_fd { -1 }; // -1 once retired
};

// The current stream is published through an atomic pointer so that a worker thread's
// get_log() never sees a half-made stream; replacements are serialised by the lock.
std::atomic<LogStream*> s_current { nullptr };
std::atomic<bool> s_enabled { false };
std::mutex s_replace_lock;
std::vector<std::unique_ptr<LogStream>> s_streams; // every stream ever made; see retire()
thread_local bool s_making_stream = false;

NullLogStream& null_stream()
{
    static NullLogStream* stream = new NullLogStream;
    return *stream;
}

}

LogStream& get_log()
{
    // Making a stream needs the program path, whose failure is reported through the log; that
    // report goes nowhere rather than start an endless descent.
    if (s_making_stream)
        return null_stream();

    uint32_t value = 0;
    reg_get_dword(MAKER_KEY, u"Log", value);
    bool on = value != 0;
    LogStream* current = s_current.load(std::memory_order_acquire);
    if (current && on == s_enabled.load(std::memory_order_acquire))
        return *current;

    std::lock_guard guard(s_replace_lock);
    current = s_current.load(std::memory_order_acquire);
    if (current && on == s_enabled.load(std::memory_order_acquire))
        return *current;
    if (current && s_enabled.load())
        static_cast<FileLogStream*>(current)->retire();

    s_making_stream = true;
    std::unique_ptr<LogStream> stream;
    if (on)
        stream = std::make_unique<FileLogStream>(temp_path(u"%app_name%.txt"));
    else
        stream = std::make_unique<NullLogStream>();
    s_making_stream = false;

    current = stream.get();
    s_streams.push_back(std::move(stream));
    s_enabled.store(on, std::memory_order_release);
    s_current.store(current, std::memory_order_release);
    return *current;
}

bool log_enabled()
{
    return s_enabled.load(std::memory_order_acquire);
}

LogStream& operator<<(LogStream& log, const char16_t* text)
{
    if (text)
        log.write(text, text + std::char_traits<char16_t>::length(text));
    return log;
}

namespace {

// Narrow text widened byte by byte through a buffer on the stack: nearly every log line is made
// of narrow literals, and a line costs no allocation while logging is off.
void write_narrow(LogStream& log, std::string_view text)
{
    char16_t units[64];
    while (!text.empty()) {
        size_t count = std::min(text.size(), std::size(units));
        for (size_t i = 0; i < count; ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
        log.write(units, units + count);
        text.remove_prefix(count);
    }
}

}

LogStream& operator<<(LogStream& log, const char* text)
{
    if (text)
        write_narrow(log, text);
    return log;
}

LogStream& operator<<(LogStream& log, const String& text)
{
    log.write(text.data(), text.data() + text.size());
    return log;
}

LogStream& operator<<(LogStream& log, StringView text)
{
    log.write(text.data(), text.data() + text.size());
    return log;
}

LogStream& operator<<(LogStream& log, int32_t value)
{
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    write_narrow(log, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
    return log;
}

LogStream& operator<<(LogStream& log, double value)
{
    // As "%f" prints it, six decimals, but always with a point: the C locale's format,
    // whichever locale the user runs the program in.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    write_narrow(log, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
    return log;
}

void fatal_error(const String& where, const String& what)
{
    LogStream& log = get_log();
    log << u"Gluck: " << what << u" @ " << where << u"\n";
    log.flush();
    _exit(0);
}
