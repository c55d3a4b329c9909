// Any bytes as the two headers of a conditional GET (If-None-Match, then If-Modified-Since,
// split at the first NUL): a cache in front, or anyone, sends them. A date that is read must
// read back the same when written again.

#include "gateway/ConditionalRequest.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find('\0');
    std::optional<std::string> if_none_match;
    std::optional<std::string> if_modified_since = text;
    if (split != std::string::npos) {
        if_none_match = text.substr(0, split);
        if_modified_since = text.substr(split + 1);
    }
    if (auto date = read_http_date(*if_modified_since)) {
        auto again = read_http_date(http_date(*date));
        if (!again || *again != *date)
            __builtin_trap();
    }
    const auto fetched = std::chrono::system_clock::from_time_t(1797588900);
    bool by_tag = is_not_modified_by(if_none_match, if_modified_since, "\"0123456789abcdef\"", fetched);
    // Without If-None-Match the date alone decides.
    bool by_date = is_not_modified_by(std::nullopt, if_modified_since, "\"0123456789abcdef\"", fetched);
    if (!if_none_match && by_tag != by_date)
        __builtin_trap();
    return 0;
}
