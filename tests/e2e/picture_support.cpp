/*
 * Reduces pictures to numbers that tests can compare, and decodes BMP files into the same layout:
 * top row first, three bytes a pixel in red, green, blue order. One yellow test underlies both the
 * share and the centre, so changing its thresholds shifts both results. No state is kept between
 * calls.
 */
#include "e2e/picture.h"

#include "support/scratch_folder.h"

#include <cstdlib>

bool isYellow(const std::uint8_t* rgb) {
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    // Blue must be under half the weaker of red and green: (200, 160, 70) passes as 140 < 160,
    // while (200, 160, 80) fails.
    return r >= 90 && g >= 90 && std::abs(r - g) < 70 && b * 2 < std::min(r, g);
}

double yellowShare(const RgbImage& image) {
    long yellow = 0;
    const long count = long(image.width) * image.height;
    for (long i = 0; i < count; ++i) yellow += isYellow(&image.pixels[std::size_t(i) * 3]);
    return count == 0 ? 0.0 : double(yellow) / double(count);
}

long differingPixels(const RgbImage& a, const RgbImage& b, int tolerance) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return -1;
    long differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 3) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > tolerance) {
                ++differing;
                // One channel over the tolerance settles the pixel, so it counts once however many
                // channels differ.
                break;
            }
        }
    }
    return differing;
}

double yellowCentreX(const RgbImage& image) {
    double sum = 0;
    long count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (isYellow(image.at(x, y))) {
                sum += x;
                ++count;
            }
        }
    }
    return count == 0 ? -1.0 : sum / double(count);
}

namespace {

long little(const std::string& bytes, std::size_t at, int size) {
    unsigned long value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    // Through 32 bits the sign survives where long is wider: FF FF FF FF gives -1, so a negative
    // height is refused by the caller.
    if (size == 4) return static_cast<long>(static_cast<std::int32_t>(value));
    return static_cast<long>(value);
}

}  // namespace

std::optional<RgbImage> readBmpFile(const std::string& path) {
    const std::string file = readFile(path);
    if (file.size() < 54 || file.compare(0, 2, "BM") != 0) return std::nullopt;
    const long offset = little(file, 10, 4), width = little(file, 18, 4), height = little(file, 22, 4);
    if (little(file, 28, 2) != 24 || little(file, 30, 4) != 0 || width <= 0 || height <= 0) return std::nullopt;
    // Rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16.
    const long rowBytes = (width * 3 + 3) / 4 * 4;
    if (offset < 54 || std::size_t(offset + rowBytes * height) > file.size()) return std::nullopt;
    RgbImage image;
    image.width = int(width);
    image.height = int(height);
    image.pixels.resize(std::size_t(width) * height * 3);
    for (long row = 0; row < height; ++row) {
        // The file holds the bottom row first, each pixel blue, green, red.
        const std::size_t from = std::size_t(offset + row * rowBytes);
        // File row 0 lands in the picture's last row, height - 1, which turns the image upright.
        std::uint8_t* to = &image.pixels[std::size_t(height - 1 - row) * width * 3];
        for (long x = 0; x < width; ++x) {
            to[x * 3 + 0] = static_cast<std::uint8_t>(file[from + x * 3 + 2]);
            to[x * 3 + 1] = static_cast<std::uint8_t>(file[from + x * 3 + 1]);
            to[x * 3 + 2] = static_cast<std::uint8_t>(file[from + x * 3 + 0]);
        }
    }
    return image;
}
