// A PNG file's bytes in memory, for pictures embedded in another file.
#pragma once

#include <vector>

// Rows top first, components (3 for RGB, 4 for RGBA) bytes a pixel; empty when it fails.
std::vector<unsigned char> pngBytes(const unsigned char* pixels, int width, int height, int components);
