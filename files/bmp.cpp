#include "files/bmp.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t kSignature = 0x4D42;  // "BM"
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
constexpr int32_t kPixelsPerMetre = 2834;  // 72 dots per inch

uint32_t paddedRowLength(int width) {
    const uint32_t bytes = 3u * static_cast<uint32_t>(width);
    return bytes + (4u - bytes % 4u) % 4u;
}

uint16_t read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t read32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Little-endian field writers: the file's byte order, whatever the host's.
bool write16(FILE* f, uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    return std::fwrite(b, 1, 2, f) == 2;
}

bool write32(FILE* f, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}

// Rows move down to close the pad gaps; each pixel is read whole before its slot is
// written, and a destination never passes its source, so the conversion can run in place.
void bgrRowsToPackedRgb(unsigned char* pixels, int width, int height) {
    const size_t rowLength = paddedRowLength(width);
    unsigned char* out = pixels;
    for (int row = 0; row < height; ++row) {
        const unsigned char* in = pixels + static_cast<size_t>(row) * rowLength;
        for (int x = 0; x < width; ++x, in += 3, out += 3) {
            const unsigned char blue = in[0], green = in[1], red = in[2];
            out[0] = red;
            out[1] = green;
            out[2] = blue;
        }
    }
}

}  // namespace

unsigned char* readBMPFromMemory(const unsigned char* bytes, size_t size, int& width, int& height) {
    if (bytes == nullptr || size < kHeadersSize) return nullptr;
    const unsigned char* info = bytes + kFileHeaderSize;
    if (read16(bytes) != kSignature || read16(info + 14) != 24) return nullptr;

    const uint32_t pixelOffset = read32(bytes + 10);
    width = static_cast<int32_t>(read32(info + 4));
    height = static_cast<int32_t>(read32(info + 8));

    // Checked before anything is allocated: the buffer can never exceed what the file holds.
    if (width < 1 || height < 1 || width > kMaxBmpSide || height > kMaxBmpSide) return nullptr;
    const uint64_t imageSize = static_cast<uint64_t>(paddedRowLength(width)) * static_cast<uint64_t>(height);
    if (pixelOffset > size || imageSize > size - pixelOffset) return nullptr;

    unsigned char* pixels = new unsigned char[imageSize];
    std::memcpy(pixels, bytes + pixelOffset, imageSize);
    bgrRowsToPackedRgb(pixels, width, height);
    return pixels;
}

unsigned char* readBMP(const char* fname, int& width, int& height) {
    FILE* file = std::fopen(fname, "rb");
    if (file == nullptr) return nullptr;
    // The file is mapped rather than copied, so the pixel buffer stays the only allocation.
    struct stat info;
    unsigned char* pixels = nullptr;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= static_cast<off_t>(kHeadersSize)) {
        const size_t size = static_cast<size_t>(info.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fileno(file), 0);
        if (mapped != MAP_FAILED) {
            pixels = readBMPFromMemory(static_cast<const unsigned char*>(mapped), size, width, height);
            munmap(mapped, size);
        }
    }
    std::fclose(file);
    return pixels;
}

SaveResult writeBMP(const char* fname, int width, int height, const unsigned char* data) {
    // Nothing the reader would refuse is written, and the sizes must fit their 32-bit fields.
    if (fname == nullptr || data == nullptr || width < 1 || height < 1 || width > kMaxBmpSide ||
        height > kMaxBmpSide) {
        return SaveResult::WriteFailed;
    }
    const uint32_t rowLength = paddedRowLength(width);
    const uint64_t imageSize = static_cast<uint64_t>(rowLength) * static_cast<uint64_t>(height);
    if (kHeadersSize + imageSize > UINT32_MAX) return SaveResult::WriteFailed;

    SafeFile save(fname);
    FILE* f = save.open("w+b");
    if (f == nullptr) return SaveResult::CouldNotCreate;

    bool ok = write16(f, kSignature) && write32(f, static_cast<uint32_t>(kHeadersSize + imageSize)) &&
              write16(f, 0) && write16(f, 0) && write32(f, kHeadersSize);
    ok = ok && write32(f, kInfoHeaderSize) && write32(f, static_cast<uint32_t>(width)) &&
         write32(f, static_cast<uint32_t>(height)) && write16(f, 1) && write16(f, 24) && write32(f, 0) &&
         write32(f, 0) && write32(f, kPixelsPerMetre) && write32(f, kPixelsPerMetre) && write32(f, 0) &&
         write32(f, 0);

    // The pad bytes are zeroed once here and never copied from data.
    std::vector<unsigned char> row(rowLength, 0);
    const size_t pixelBytes = 3u * static_cast<size_t>(width);
    for (int i = 0; ok && i < height; ++i) {
        std::memcpy(row.data(), data + static_cast<size_t>(i) * pixelBytes, pixelBytes);
        for (size_t p = 0; p < pixelBytes; p += 3) std::swap(row[p], row[p + 2]);
        ok = std::fwrite(row.data(), 1, rowLength, f) == rowLength;
    }
    if (!ok) return SaveResult::WriteFailed;  // the temporary goes with `save`
    return save.commit();
}
