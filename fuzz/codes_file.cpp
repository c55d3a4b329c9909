// Fuzzes the city database reader: the input is a codes.dat. It is read twice, once straight
// from memory through CodesReader and once as a file by CityDatabase, whose search results,
// letters and letter jumps must stay consistent with the records it kept.

#include "weather/CityDatabase.h"
#include "weather/CodesReader.h"
#include "tests/support/ProcessFolders.h"

#include <cstdlib>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string g_codes_path;

// Lists every three-letter name, so that later searches have cities to leave out.
class ThreeLetterCities final : public ListedCities {
public:
    bool lists_city(StringView name) const override { return name.size() == 3; }
};

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The file lives in the run's own folder (whose registry has no "Log" value, so logging
    // stays off), removed when the run ends.
    g_codes_path = process_temp() + "/codes-" + std::to_string(getpid()) + ".dat"; // workers share the folder
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every string read holds no more units than the input had bytes for.
    CodesReader reader(std::span<const uint8_t>(data, size));
    int32_t count = 0;
    reader.read_integer(4, count);
    size_t units = 0;
    for (String text; reader.read_string(text);)
        units += text.size();
    require(2 * units <= size);

    FILE* out = std::fopen(g_codes_path.c_str(), "wb");
    if (!out)
        std::abort();
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    ThreeLetterCities listed;
    CityDatabase database(listed, from_utf8(g_codes_path));
    for (const char16_t* text : { u"", u"a", u"", u"\u00C4b" }) {
        database.filter(text);
        require(database.entries().size() <= static_cast<size_t>(count > 0 ? count : 0));
        require(database.matches().size() <= CityDatabase::max_matches);
        uint32_t previous = 0;
        for (uint32_t position = 0; position < database.matches().size(); ++position) {
            uint32_t index = database.matches()[position];
            require(index < database.entries().size());
            require(position == 0 || index > previous);
            previous = index;
        }
        require(database.letters().size() <= database.matches().size());
        for (const String& letter : database.letters()) {
            auto found = database.first_match_with_letter(letter);
            // The letters are folded initials: the jump lands on a name whose folded initial it is.
            require(found && *found < database.matches().size() && CityDatabase::initial_of(database.match(*found).second) == letter[0]);
        }
    }
    if (!database.matches().empty())
        database.remove_match(0);
    return 0;
}
