// The registry file parser over any bytes: a hand-edited or damaged .reg file must never crash
// the programs, and whatever parses must come out of a write and a second read unchanged.

#include "platform/RegistryStore.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::RegistryFile file = platform::RegistryFile::parse(text);
    file.find("HKEY_CURRENT_USER\\Software\\ORLEK", "Log");
    file.set("HKEY_CURRENT_USER\\Software\\ORLEK", "Log", { platform::RegistryValue::Dword, { 1, 0, 0, 0 } });

    // Writing is stable: what was written parses back into the same text.
    std::string written = file.to_text();
    platform::RegistryFile again = platform::RegistryFile::parse(written);
    if (again.to_text() != written)
        abort();
    const platform::RegistryValue* log = again.find("HKEY_CURRENT_USER\\Software\\ORLEK", "Log");
    if (!log || log->type != platform::RegistryValue::Dword || log->data.size() != 4 || log->data[0] != 1)
        abort();
    return 0;
}
