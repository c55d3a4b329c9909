// Any bytes as a skin source given to skinc, an author's XML: it must compile or report its
// faults, never crash or hang; what compiles must load as a skin.

#include "skin/Properties.h"
#include "tests/support/ProcessFolders.h"
#include "tools/skinc/SkinCompiler.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Pictures are looked up in a folder of the run's own, which holds none.
    static const std::string folder = process_temp();
    static const std::string skin_path = folder + "/fuzz-" + std::to_string(getpid()) + ".skin";
    SkinCompiler compiler(folder);
    std::vector<uint8_t> image;
    bool compiled = compiler.compile_text("fuzz.xml", std::string(reinterpret_cast<const char*>(data), size), image);
    if (compiled != compiler.errors().empty())
        __builtin_trap();
    if (!compiled)
        return 0;
    {
        std::ofstream out(skin_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    Properties properties;
    DisplayInfo display;
    if (!properties.load_skin(from_utf8(skin_path), display))
        __builtin_trap();
    return 0;
}
