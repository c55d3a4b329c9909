// read_bmp over any bytes: it must give none or a picture, read nothing outside the input and
// write nothing outside the picture. A picture it gives is saved again and read back, which
// must give the same picture: every pixel is used, and the writer sees every size the reader
// accepts.

#include "render/Bmp.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryByteSource source(std::string_view(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<PixelBuffer> picture = read_bmp(source);
    if (!picture || static_cast<int64_t>(picture->width()) * picture->height() > 1 << 20)
        return 0;
    MemoryByteSink sink;
    if (!save_bmp(*picture, sink))
        __builtin_trap();
    MemoryByteSource saved(sink.bytes());
    std::unique_ptr<PixelBuffer> again = read_bmp(saved);
    if (!again || again->size() != picture->size())
        __builtin_trap();
    const size_t row_bytes = static_cast<size_t>(picture->width()) * sizeof(Pixel);
    for (int y = 0; y < picture->height(); ++y)
        if (std::memcmp(again->row(y), picture->row(y), row_bytes) != 0)
            __builtin_trap();
    return 0;
}
