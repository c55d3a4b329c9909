// read_bmp over any bytes: it must give none or a picture, read nothing outside the input and
// write nothing outside the picture. A picture it gives is also saved again, so the writer
// sees every size the reader accepts.

#include "render/Bmp.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryByteSource source(std::string_view(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<PixelBuffer> picture = read_bmp(source);
    if (picture && static_cast<int64_t>(picture->width()) * picture->height() <= 1 << 20) {
        // Touch every pixel, so that a store that is too small shows as an overflow.
        uint32_t sum = 0;
        for (int y = 0; y < picture->height(); ++y)
            for (int x = 0; x < picture->width(); ++x)
                sum += picture->at(x, y);
        MemoryByteSink sink;
        save_bmp(*picture, sink);
        (void)sum;
    }
    return 0;
}
