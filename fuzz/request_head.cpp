// Any bytes as the head of a request to feedgate: framed once, before the HTTP library reads
// it. Whatever is taken must frame the same way for every reader: one body length, no line the
// library cannot read, nothing that ends a line but CRLF.

#include "gateway/RequestFraming.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t MAX_BODY = 64 * 1024;
    std::string_view head(reinterpret_cast<const char*>(data), size);
    RequestFraming framing = frame_request_head(head, MAX_BODY);
    if (framing.refusal != 0) {
        if (framing.refusal != 400 && framing.refusal != 413 && framing.refusal != 501)
            __builtin_trap();
        return 0;
    }
    if (framing.body_length > MAX_BODY)
        __builtin_trap();
    std::string_view read = framing.rewritten ? std::string_view(framing.library_head) : head;
    // What the library reads is whole CRLF lines, each within its limit, and no longer than
    // what came.
    if (read.size() > head.size() || read.size() < 2 || read.substr(read.size() - 2) != "\r\n")
        __builtin_trap();
    for (size_t start = 0; start < read.size();) {
        size_t end = read.find("\r\n", start);
        if (end == std::string_view::npos)
            __builtin_trap();
        std::string_view line = read.substr(start, end - start);
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            __builtin_trap();
        if (start > 0 && end + 2 - start > LIBRARY_LINE_LIMIT)
            __builtin_trap();
        start = end + 2;
    }
    // Framing what the library reads gives the same answer.
    RequestFraming again = frame_request_head(read, MAX_BODY);
    if (again.refusal != 0 || again.body_length != framing.body_length || again.rewritten)
        __builtin_trap();
    return 0;
}
