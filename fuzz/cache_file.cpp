// feedgate's cache files are read back at start and after a restart; a damaged or planted one
// must neither crash nor hang the reader, and whatever it accepts must be a usable entry.

#include "gateway/AnswerCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Place place { "FUZZ0001", 52.52437, 13.41053, "DE", "Fuzz" };
    std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<CachedAnswer> entry = AnswerCache::parse_file(text, place);
    if (entry && (!entry->forecast || entry->body.size() > text.size()))
        std::abort();
    return 0;
}
