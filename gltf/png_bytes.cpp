/*
 * Encodes packed pixels as a PNG held in memory: the stb writer hands its output to a callback,
 * which appends it to the vector the caller gets back.
 */
#include "gltf/png_bytes.h"

// Compiled here alone, its functions private to this file (libstb-dev's header).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

void append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(context);
    const auto* start = static_cast<const unsigned char*>(data);
    bytes->insert(bytes->end(), start, start + size);
}

}  // namespace

std::vector<unsigned char> pngBytes(const unsigned char* pixels, int width, int height, int components) {
    std::vector<unsigned char> bytes;
    // The last argument is the row stride: 10 RGB pixels step 30 bytes, so rows carry no padding.
    if (!stbi_write_png_to_func(append, &bytes, width, height, components, pixels, width * components)) bytes.clear();
    return bytes;
}
