// bmp565 [--level 1|2|3] INPUT.png OUTPUT.bmp
//
// Converts a PNG into the 16-bit RGB565 BMP that skins use. Transparent pixels become the key
// colour, opaque ones solid pixels, and partly transparent ones are pre-blended for the alpha
// level the skin draws the picture with (2, half the background, unless told otherwise); see
// PictureConversion.h for the rule.

#include "platform/FileSystem.h"
#include "render/Bmp.h"
#include "render/ByteSource.h"
#include "tools/bmp565/PictureConversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: bmp565 [--level 1|2|3] INPUT.png OUTPUT.bmp\n");
    return 2;
}

}

int main(int argc, char** argv)
{
    int level = 2;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--level") == 0) {
        if (i + 1 >= argc)
            return usage();
        std::string value = argv[i + 1];
        if (value != "1" && value != "2" && value != "3")
            return usage();
        level = value[0] - '0';
        i += 2;
    }
    if (argc - i != 2)
        return usage();
    const std::string input = argv[i];
    const std::string output = argv[i + 1];

    RgbaImage image;
    if (!read_png_rgba(input, image)) {
        std::fprintf(stderr, "bmp565: cannot read %s as a PNG\n", input.c_str());
        return 1;
    }
    auto picture = convert_picture(image, level);
    if (!picture) {
        std::fprintf(stderr, "bmp565: %s is too large\n", input.c_str());
        return 1;
    }
    // Written beside the output, synced and renamed over it: a failed run leaves the old
    // picture in place and no half picture.
    MemoryByteSink sink;
    save_bmp(*picture, sink); // a memory sink takes every byte
    if (!platform::replace_file(output, sink.bytes(), 0644)) {
        std::fprintf(stderr, "bmp565: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
