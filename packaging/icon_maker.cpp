// icon_maker PICTURE.png OUTPUT_DIR SIZE...: cuts the bee out of a picture of the program and
// writes it as OUTPUT_DIR/armaton-SIZE.png, one square icon for each size. Run by hand to
// make the icons committed in packaging/icons/.
// The Bee window is the black strip at the picture's right edge; the icon is the smallest
// square round everything drawn in it, with a small margin, averaged down to each size.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/png_file.h"

namespace {

// Room left round the bee, as a share of its larger side.
constexpr double kMargin = 0.06;
constexpr int kLargestIcon = 1024;

bool isBlack(const PngImage& image, int x, int y) {
    const unsigned char* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

struct Square {
    double x, y, side;  // lower left corner and side, in picture pixels
};

// False when the picture has no black strip at its right edge or nothing drawn in it.
bool findBee(const PngImage& picture, Square& square) {
    const int top = picture.height - 1;
    int left = picture.width;
    while (left > 0 && isBlack(picture, left - 1, 0) && isBlack(picture, left - 1, top)) --left;
    if (left == picture.width) return false;

    int x0 = picture.width, x1 = -1, y0 = picture.height, y1 = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = left; x < picture.width; ++x) {
            if (isBlack(picture, x, y)) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return false;
    const double w = x1 - x0 + 1, h = y1 - y0 + 1;
    square.side = std::max(w, h) * (1.0 + 2.0 * kMargin);
    square.x = x0 + w / 2.0 - square.side / 2.0;
    square.y = y0 + h / 2.0 - square.side / 2.0;
    return true;
}

// Each icon pixel is the area-weighted mean of the picture pixels it covers; outside the
// picture counts as black, the Bee window's own background.
std::vector<unsigned char> shrink(const PngImage& picture, const Square& square, int size) {
    std::vector<unsigned char> icon(static_cast<size_t>(size) * size * 3);
    const double scale = square.side / size;
    for (int j = 0; j < size; ++j) {
        const double sy0 = square.y + j * scale, sy1 = sy0 + scale;
        for (int i = 0; i < size; ++i) {
            const double sx0 = square.x + i * scale, sx1 = sx0 + scale;
            double sum[3] = {0, 0, 0};
            for (int y = std::max(0, static_cast<int>(sy0)); y < std::min(picture.height, static_cast<int>(sy1) + 1); ++y) {
                const double wy = std::min<double>(y + 1, sy1) - std::max<double>(y, sy0);
                if (wy <= 0) continue;
                for (int x = std::max(0, static_cast<int>(sx0)); x < std::min(picture.width, static_cast<int>(sx1) + 1);
                     ++x) {
                    const double wx = std::min<double>(x + 1, sx1) - std::max<double>(x, sx0);
                    if (wx <= 0) continue;
                    const unsigned char* p = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
                    for (int c = 0; c < 3; ++c) sum[c] += wx * wy * p[c];
                }
            }
            unsigned char* q = &icon[(static_cast<size_t>(j) * size + i) * 3];
            for (int c = 0; c < 3; ++c) q[c] = static_cast<unsigned char>(std::min(255.0, sum[c] / (scale * scale) + 0.5));
        }
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: icon_maker PICTURE.png OUTPUT_DIR SIZE...\n");
        return 2;
    }
    const std::string picturePath = argv[1];
    PngImage picture;
    std::string error;
    if (!readPNG(picturePath, picture, &error)) {
        std::fprintf(stderr, "icon_maker: cannot read %s: %s\n", picturePath.c_str(), error.c_str());
        return 1;
    }
    Square square{};
    if (!findBee(picture, square)) {
        std::fprintf(stderr, "icon_maker: %s: no bee on a black window at the right edge\n", picturePath.c_str());
        return 1;
    }
    for (int k = 3; k < argc; ++k) {
        char* end = nullptr;
        const long size = std::strtol(argv[k], &end, 10);
        if (end == argv[k] || *end != '\0' || size < 1 || size > kLargestIcon) {
            std::fprintf(stderr, "icon_maker: size %s is not a whole number from 1 to %d\n", argv[k], kLargestIcon);
            return 2;
        }
        const int n = static_cast<int>(size);
        const std::string path = std::string(argv[2]) + "/armaton-" + std::to_string(n) + ".png";
        const std::vector<unsigned char> icon = shrink(picture, square, n);
        if (writePNG(path.c_str(), n, n, icon.data(), 9) != SaveResult::Saved) {
            std::fprintf(stderr, "icon_maker: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
