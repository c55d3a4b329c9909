// Any bytes as a response's raw header text (NUL between lines, as the transfer collects it):
// every header reported has a lower-case name without its colon, and names and values together
// never hold more than the text did.

#include "fetcher/HTTPRequestImpl.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    String text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i)
        text.push_back(static_cast<char16_t>(data[i]));
    size_t units = 0;
    parse_header_text(text, [&](const String& name, const String& value) {
        for (char16_t unit : name) {
            if ((unit >= u'A' && unit <= u'Z') || unit == u':' || unit == u'\0')
                std::abort();
        }
        if (value.find(u'\0') != String::npos)
            std::abort();
        units += name.size() + value.size() + 2;
    });
    if (units > size)
        std::abort();
    return 0;
}
