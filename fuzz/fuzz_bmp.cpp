// readBMPFromMemory, which readBMP maps every file through: anything it accepts must have
// been wholly inside the input, and every pixel must be its own source with red and blue
// exchanged.
#include "files/bmp.h"

#include <cstdint>
#include <cstdlib>

namespace {

uint32_t read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int width = 0;
    int height = 0;
    unsigned char* pixels = readBMPFromMemory(data, size, width, height);
    if (pixels == nullptr) return 0;

    if (width < 1 || height < 1 || width > kMaxBmpSide || height > kMaxBmpSide) std::abort();
    const uint64_t rowLength = (3ull * static_cast<uint64_t>(width) + 3ull) & ~3ull;
    const uint64_t offset = read32(data + 10);
    if (offset + rowLength * static_cast<uint64_t>(height) > size) std::abort();

    const unsigned char* out = pixels;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = data + offset + static_cast<uint64_t>(y) * rowLength;
        for (int x = 0; x < width; ++x, in += 3, out += 3) {
            if (out[0] != in[2] || out[1] != in[1] || out[2] != in[0]) std::abort();
        }
    }
    delete[] pixels;
    return 0;
}
