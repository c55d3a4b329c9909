// bmp565 [--level 1|2|3] INPUT.png OUTPUT.bmp
//
// Converts a PNG into the 16-bit RGB565 BMP that skins use. Transparent pixels become the key
// colour, opaque ones solid pixels, and partly transparent ones are pre-blended for the alpha
// level the skin draws the picture with (2, half the background, unless told otherwise); see
// PictureConversion.h for the rule.

#include "render/Bmp.h"
#include "render/ByteSource.h"
#include "tools/bmp565/PictureConversion.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class StdioSink final : public ByteSink {
public:
    explicit StdioSink(std::FILE* file)
        : m_file(file)
    {
    }
    uint32_t write(const void* buffer, uint32_t n) override
    {
        return static_cast<uint32_t>(std::fwrite(buffer, 1, n, m_file));
    }

private:
    std::FILE* m_file;
};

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
    // Written beside the output and renamed over it, so a failed run leaves no half picture.
    const std::string temporary = output + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "bmp565: cannot write %s\n", output.c_str());
        return 1;
    }
    StdioSink sink(file);
    bool ok = save_bmp(*picture, sink);
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "bmp565: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
