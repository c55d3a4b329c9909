#pragma once
// The diagnostic log both programs write to. Logging is on while the DWORD "Log" under
// HKEY_CURRENT_USER\Software\ORLEK is not 0; the value is read again at every get_log(), so a
// user can switch it while the programs run. The file is <temp folder>/<program name>.txt,
// UTF-16 little-endian with a byte-order mark, emptied whenever logging starts.

#include "runtime/String.h"

#include <cstdint>

class LogStream {
public:
    virtual ~LogStream() = default;
    // Appends the UTF-16 units of [begin, end) to the sink. A file stream hands the file whole
    // lines: each thread's text up to its last line feed, the rest when the line is done or on
    // flush().
    virtual void write(const char16_t* begin, const char16_t* end) = 0;
    // Pushes buffered data to the device.
    virtual void flush() = 0;
};

// The current stream, never null. Re-reads "Log" and replaces the stream when it changed.
LogStream& get_log();

// The enabled flag as the most recent get_log() saw it; lets callers skip building costly text.
bool log_enabled();

// Insertions chain; a line ends with "\n". Narrow text is widened byte by byte; integers are
// formatted as "%d" and doubles as "%f". A null text pointer writes nothing. Other integer
// types are deliberately not accepted: callers say which 32-bit form they mean.
LogStream& operator<<(LogStream& log, const char16_t* text);
LogStream& operator<<(LogStream& log, const char* text);
LogStream& operator<<(LogStream& log, const String& text);
LogStream& operator<<(LogStream& log, StringView text);
LogStream& operator<<(LogStream& log, int32_t value);
LogStream& operator<<(LogStream& log, double value);

// Writes "Gluck: " + what + " @ " + where, flushes, and ends the process at once with exit
// code 0 (no destructors run).
[[noreturn]] void fatal_error(const String& where, const String& what);
