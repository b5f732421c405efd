#include "files/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace {

// libpng reports errors by longjmp; nothing with a destructor may live between the setjmp
// and the calls that can jump, so the work is split into plain functions.
bool encode(FILE* file, int width, int height, const unsigned char* rgb, int level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 3u;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    // Trying all five row filters on every row is most of the encoding time; the fast levels
    // take the one that suits rendered pictures best instead.
    if (level <= 3) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    // PNG stores the top row first; the image holds the bottom row first.
    for (int row = height - 1; row >= 0; --row) {
        png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(row) * rowBytes));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct ErrorText {
    char text[200] = "";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

}  // namespace

SaveResult writePNG(const char* path, int width, int height, const unsigned char* rgb, int compressionLevel) {
    if (path == nullptr || rgb == nullptr || width < 1 || height < 1 || width > 1000000 || height > 1000000)
        return SaveResult::WriteFailed;
    SafeFile save(path);
    FILE* file = save.open("wb");
    if (file == nullptr) return SaveResult::CouldNotCreate;
    if (!encode(file, width, height, rgb, compressionLevel)) return SaveResult::WriteFailed;
    return save.commit();
}

namespace {

bool decode(FILE* file, PngImage& image, ErrorText& error) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (depth != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA)) {
        std::snprintf(error.text, sizeof error.text, "not an 8-bit RGB picture");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (type == PNG_COLOR_TYPE_RGB_ALPHA) png_set_strip_alpha(png);
    png_read_update_info(png, info);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.assign(static_cast<size_t>(width) * height * 3u, 0);
    const size_t rowBytes = static_cast<size_t>(width) * 3u;
    for (png_uint_32 row = 0; row < height; ++row) {
        png_read_row(png, image.rgb.data() + static_cast<size_t>(height - 1 - row) * rowBytes, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool readPNG(const std::string& path, PngImage& image, std::string* error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        if (error) *error = "cannot open";
        return false;
    }
    ErrorText text;
    image = PngImage{};
    if (!decode(file.get(), image, text)) {
        if (error) *error = text.text[0] ? text.text : "not a PNG picture";
        image = PngImage{};
        return false;
    }
    return true;
}
