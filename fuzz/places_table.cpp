// places.tsv may be edited by hand or made from another city database: any text must give a
// table of valid places (eight-letter-or-digit codes, coordinates in range) and no crash.

#include "gateway/PlaceTable.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlaceTable table = PlaceTable::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* code : { "GMXX0007", "AAAAAAAA", "" }) {
        const Place* place = table.find(code);
        if (!place)
            continue;
        if (place->code.size() != 8 || place->latitude < -90 || place->latitude > 90 || place->longitude < -180
            || place->longitude > 180)
            std::abort();
        for (char c : place->code)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                std::abort();
    }
    return 0;
}
