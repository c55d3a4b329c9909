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
#include "tools/ToolArguments.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const ToolCommandLine BMP565 {
    "bmp565", "[--level 1|2|3] INPUT.png OUTPUT.bmp",
    "Converts a PNG into the 16-bit RGB565 BMP that skins use. Transparent pixels become the\n"
    "key colour (magenta), opaque ones solid pixels, and partly transparent ones are blended\n"
    "beforehand for the alpha level the skin draws the picture with.\n"
    "\n"
    "  --level 1|2|3       that alpha level: 1 a quarter, 2 half (the default), 3 three\n"
    "                      quarters of the background shows through\n"
    "  --help              shows this text\n"
    "  --version           shows the version\n"
    "\n"
    "Exit code 0 when the picture is written, 1 when the input cannot be read or the output\n"
    "cannot be written, 2 for a wrong command line.\n"
};

}

int main(int argc, char** argv)
{
    if (auto answered = answer_help_or_version(BMP565, argc, argv))
        return *answered;
    int level = 2;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--level") == 0) {
        if (i + 1 >= argc)
            return command_line_error(BMP565, "--level needs 1, 2 or 3");
        std::string value = argv[i + 1];
        if (value != "1" && value != "2" && value != "3")
            return command_line_error(BMP565, "--level wants 1, 2 or 3, not " + value);
        level = value[0] - '0';
        i += 2;
    }
    for (int k = i; k < argc; ++k) {
        if (argv[k][0] == '-' && argv[k][1] != '\0')
            return command_line_error(BMP565, std::string("unknown option ") + argv[k]);
    }
    if (argc - i != 2)
        return command_line_error(BMP565, argc == i ? std::string("no input and output given")
                                                    : "wants an input and an output, not " + std::to_string(argc - i) + " files");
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
