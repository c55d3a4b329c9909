// Fuzzes the reader of the places' other names: the input is an othernames.dat beside a fixed
// codes.dat of four places. Every other name a search reports must belong to a record the
// search matched and lie within what the input held.

#include "weather/CityDatabase.h"
#include "tests/support/ProcessFolders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string g_folder;

class NoListedCities final : public ListedCities {
public:
    bool lists_city(StringView) const override { return false; }
};

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void write(const std::string& path, const std::string& bytes)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

std::string string_bytes(const std::u16string& text)
{
    std::string bytes(1, static_cast<char>(text.size()));
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Workers share the run's folder: each writes its files in a folder of its own.
    g_folder = process_temp() + "/othernames-" + std::to_string(getpid());
    std::filesystem::create_directories(g_folder);
    std::string codes(1, '\x04');
    codes += std::string(3, '\0');
    const char16_t* names[] = { u"London, England", u"Londrina, Brazil", u"Moscow, Russia", u"Munich, Germany" };
    for (char16_t number = 0; number < 4; ++number)
        codes += string_bytes(u"T000000" + std::u16string(1, static_cast<char16_t>(u'1' + number))) + string_bytes(names[number]);
    write(g_folder + "/codes.dat", codes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    write(g_folder + "/othernames.dat", std::string(reinterpret_cast<const char*>(data), size));
    NoListedCities listed;
    CityDatabase database(listed, from_utf8(g_folder + "/codes.dat"));
    size_t units = 0;
    for (const char16_t* text : { u"", u"l", u"мо", u"M\u00FC", u"zz" }) {
        database.filter(text);
        require(database.entries().size() == 4);
        for (uint32_t position = 0; position < database.matches().size(); ++position) {
            require(database.matches()[position] < database.entries().size());
            StringView other = database.matched_other_name(position);
            units = std::max(units, other.size());
            // The name it was found by starts with the text, so it is at least as long.
            if (!other.empty())
                require(StringView(text).size() <= other.size());
        }
    }
    require(2 * units <= size);
    // Each name takes at least its length byte.
    require(database.other_name_count() <= size);
    if (!database.matches().empty())
        database.remove_match(0);
    require(database.matched_other_name(static_cast<uint32_t>(database.matches().size())).empty());
    return 0;
}
