#include "files/bmp.h"

#include "files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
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

namespace {

// Where the pixels lie in a file of fileSize bytes whose two headers are given.
struct PixelSpan {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Sets width and height once the signature and depth pass; false for anything the file cannot
// hold. Checked before anything is allocated: the buffer can never exceed what the file holds.
bool locatePixels(const unsigned char* headers, uint64_t fileSize, int& width, int& height, PixelSpan& span) {
    const unsigned char* info = headers + kFileHeaderSize;
    if (read16(headers) != kSignature || read16(info + 14) != 24) return false;

    const uint32_t pixelOffset = read32(headers + 10);
    width = static_cast<int32_t>(read32(info + 4));
    height = static_cast<int32_t>(read32(info + 8));

    if (width < 1 || height < 1 || width > kMaxBmpSide || height > kMaxBmpSide) return false;
    const uint64_t imageSize = static_cast<uint64_t>(paddedRowLength(width)) * static_cast<uint64_t>(height);
    if (pixelOffset > fileSize || imageSize > fileSize - pixelOffset) return false;
    span.offset = pixelOffset;
    span.size = imageSize;
    return true;
}

// Reads exactly size bytes at offset; false when the file ends first or a read fails.
bool readFully(int fd, unsigned char* into, uint64_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t got = pread(fd, into, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        size -= static_cast<uint64_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace

unsigned char* readBMPFromMemory(const unsigned char* bytes, size_t size, int& width, int& height) {
    if (bytes == nullptr || size < kHeadersSize) return nullptr;
    PixelSpan span;
    if (!locatePixels(bytes, size, width, height, span)) return nullptr;
    unsigned char* pixels = new unsigned char[span.size];
    std::memcpy(pixels, bytes + span.offset, span.size);
    bgrRowsToPackedRgb(pixels, width, height);
    return pixels;
}

unsigned char* readBMP(const char* fname, int& width, int& height, std::string* reason) {
    const RegularFile file(fname);
    if (!file.isOpen()) {
        if (reason != nullptr) *reason = file.isFolder() ? "not a regular file" : file.reason();
        return nullptr;
    }
    // Ordinary reads, bounded by the size the file had when opened: a file cut or rewritten
    // while it is read gives a short read, hence null, never a fault.
    unsigned char headers[kHeadersSize];
    unsigned char* pixels = nullptr;
    PixelSpan span;
    if (file.size() >= static_cast<off_t>(kHeadersSize) && readFully(file.descriptor(), headers, kHeadersSize, 0) &&
        locatePixels(headers, static_cast<uint64_t>(file.size()), width, height, span)) {
        pixels = new unsigned char[span.size];
        if (readFully(file.descriptor(), pixels, span.size, span.offset)) {
            bgrRowsToPackedRgb(pixels, width, height);
        } else {
            delete[] pixels;
            pixels = nullptr;
        }
    }
    if (pixels == nullptr && reason != nullptr) *reason = "not a complete 24-bit BMP";
    return pixels;
}

bool bmpFileIsWhole(const std::string& path) {
    const RegularFile file(path.c_str());
    unsigned char headers[kHeadersSize];
    int width = 0, height = 0;
    PixelSpan span;
    return file.isOpen() && file.size() >= static_cast<off_t>(kHeadersSize) &&
           readFully(file.descriptor(), headers, kHeadersSize, 0) &&
           read32(headers + 2) == static_cast<uint64_t>(file.size()) &&
           locatePixels(headers, static_cast<uint64_t>(file.size()), width, height, span);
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
