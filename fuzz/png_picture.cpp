// Any bytes as a PNG that an author hands bmp565: read and converted at each alpha level. It
// must give none or a picture of the size the file names, never read or write outside it.

#include "render/Png.h"
#include "tests/support/ProcessFolders.h"
#include "tools/bmp565/PictureConversion.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

uint32_t big_endian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A header that claims millions of pixels makes the reader clear that much memory before it
    // finds the data short: true to the program, but it would slow the run to a crawl. Such
    // files are left to the reader's own size limit, which a test checks.
    if (size >= 24 && static_cast<uint64_t>(big_endian(data + 16)) * big_endian(data + 20) > (1u << 20))
        return 0;
    static const std::string path = process_temp() + "/fuzz-" + std::to_string(getpid()) + ".png";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    RgbaImage image;
    if (!read_png_rgba(path, image))
        return 0;
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        __builtin_trap();
    for (int level = 1; level <= 3; ++level) {
        std::unique_ptr<PixelBuffer> picture = convert_picture(image, level);
        if (!picture || picture->width() != image.width || picture->height() != image.height)
            __builtin_trap();
    }
    return 0;
}
