// PNG pictures of packed RGB images (3 bytes a pixel, bottom row first, no row gap), the
// layout glReadPixels and readBMP use. Saved through SafeFile: complete or absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/safe_save.h"

// Level 1 to 9 trades speed for size; 6 is libpng's own default.
SaveResult writePNG(const char* path, int width, int height, const unsigned char* rgb, int compressionLevel = 6);
// The same of packed RGBA (4 bytes a pixel, straight alpha), saved with its alpha channel.
SaveResult writePNGWithAlpha(const char* path, int width, int height, const unsigned char* rgba,
                             int compressionLevel = 6);

// True when path is a regular file holding a PNG whose chunks, each with its right CRC, run
// to an IEND chunk: what a save cut short or a file of garbage never is. Reads the file once,
// without decoding it.
bool pngFileIsWhole(const std::string& path);

// Grey pictures (masks, depth), top row first as they are made: 8 bits, or 16 bits in the
// machine's byte order.
SaveResult writeGrayPNG(const char* path, int width, int height, const unsigned char* grey, int compressionLevel = 6);
SaveResult writeGray16PNG(const char* path, int width, int height, const std::uint16_t* grey,
                          int compressionLevel = 6);

struct GrayImage {
    int width = 0;
    int height = 0;
    int bits = 8;
    std::vector<std::uint16_t> values;  // top row first
};
// An 8- or 16-bit grey PNG; false with the reason in error otherwise.
bool readGrayPNG(const std::string& path, GrayImage& image, std::string* error = nullptr);

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // bottom row first, as writePNG takes it
    bool operator==(const PngImage& other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
};

// A PNG held in memory, of any colour type and depth, as 8-bit RGBA, top row first; false with
// the reason in error otherwise (also for more than kMaxDecodedTexels texels, so a small file
// cannot ask for gigabytes).
constexpr std::size_t kMaxDecodedTexels = std::size_t(1) << 26;
bool decodePNGToRGBA(const unsigned char* bytes, std::size_t size, int& width, int& height,
                     std::vector<unsigned char>& rgba, std::string* error = nullptr);

// An 8-bit RGB or RGBA PNG (alpha dropped); false with the reason in error otherwise.
bool readPNG(const std::string& path, PngImage& image, std::string* error = nullptr);
// The same with the alpha kept apart: one byte a pixel, in the image's order, or empty for a
// picture without alpha.
bool readPNG(const std::string& path, PngImage& image, std::vector<unsigned char>& alpha,
             std::string* error = nullptr);
