// Any bytes as a language file: the table it gives must hold only keys a line can spell.

#include "runtime/LanguageTable.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    LanguageTable table;
    table.assign(LanguageTable::parse(bytes), u"fuzz.lng");
    for (const auto& [key, text] : table.entries()) {
        // A key ends at white space or "="; a line ends at CR or LF.
        if (key.empty() || key.find_first_of(u" \t\v\f=\r\n") != String::npos)
            __builtin_trap();
        if (text.find_first_of(u"\r\n") != String::npos)
            __builtin_trap();
        if (translate(table, key) != text)
            __builtin_trap();
    }
    return 0;
}
