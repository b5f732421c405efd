// How closely two pictures of the same size agree, for the benchmark's check that both
// renderers drew the same scene.
//   picture_agreement A.png B.png
// Prints the share of pixels whose three channels all lie within 8 levels of each other.
#include "files/png_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_agreement A.png B.png\n");
        return 2;
    }
    PngImage a, b;
    std::string error;
    if (!readPNG(argv[1], a, &error) || !readPNG(argv[2], b, &error)) {
        std::fprintf(stderr, "picture_agreement: %s\n", error.c_str());
        return 1;
    }
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "picture_agreement: the pictures differ in size\n");
        return 1;
    }
    size_t close = 0;
    const size_t pixels = static_cast<size_t>(a.width) * a.height;
    for (size_t p = 0; p < pixels; ++p) {
        bool near = true;
        for (int c = 0; c < 3; ++c) near = near && std::abs(a.rgb[p * 3 + c] - b.rgb[p * 3 + c]) <= 8;
        close += near;
    }
    std::printf("%.4f\n", static_cast<double>(close) / pixels);
    return 0;
}
