#include "files/png_file.h"

#include "files/regular_file.h"

#include <png.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

namespace {

// A regular file's stream, or null (a pipe or a device is refused, not waited on): a stream
// of its own over the file the check opened, which the caller closes.
FILE* openRegularStream(const std::string& path) {
    const RegularFile regular(path.c_str());
    if (!regular.isOpen()) return nullptr;
    const int fd = dup(regular.descriptor());
    FILE* file = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (file == nullptr && fd >= 0) close(fd);
    return file;
}

}  // namespace

namespace {

// A failed write is the caller's to report, with the system's reason (errno is left as the
// failed fwrite set it); libpng's own handler would print a line of its own first.
void onWriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void onWriteWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; nothing with a destructor may live between the setjmp
// and the calls that can jump, so the work is split into plain functions.
// channels 1 is grey, of 8 or 16 bits (native byte order), top row first; 3 and 4 are 8-bit
// RGB and RGBA, bottom row first.
bool encode(FILE* file, int width, int height, const unsigned char* pixels, int channels, int level, int bits = 8) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onWriteError, onWriteWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bits,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    // Trying all five row filters on every row is most of the encoding time; the fast levels
    // take the one that suits rendered pictures best instead.
    if (level <= 3) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    // PNG's samples are big-endian.
    if (bits == 16) png_set_swap(png);
    // PNG stores the top row first; an RGB image holds the bottom row first.
    for (int i = 0; i < height; ++i) {
        const int row = channels == 1 ? i : height - 1 - i;
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(row) * rowBytes));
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

SaveResult save(const char* path, int width, int height, const unsigned char* pixels, int channels, int level,
                int bits = 8) {
    if (path == nullptr || pixels == nullptr || width < 1 || height < 1 || width > 1000000 || height > 1000000)
        return SaveResult::WriteFailed;
    SafeFile save(path);
    FILE* file = save.open("wb");
    if (file == nullptr) return SaveResult::CouldNotCreate;
    if (!encode(file, width, height, pixels, channels, level, bits)) return SaveResult::WriteFailed;
    return save.commit();
}

}  // namespace

SaveResult writePNG(const char* path, int width, int height, const unsigned char* rgb, int compressionLevel) {
    return save(path, width, height, rgb, 3, compressionLevel);
}

SaveResult writePNGWithAlpha(const char* path, int width, int height, const unsigned char* rgba,
                             int compressionLevel) {
    return save(path, width, height, rgba, 4, compressionLevel);
}

SaveResult writeGrayPNG(const char* path, int width, int height, const unsigned char* grey, int compressionLevel) {
    return save(path, width, height, grey, 1, compressionLevel);
}

SaveResult writeGray16PNG(const char* path, int width, int height, const std::uint16_t* grey, int compressionLevel) {
    return save(path, width, height, reinterpret_cast<const unsigned char*>(grey), 1, compressionLevel, 16);
}

namespace {

// Reads the file's rows, top first, into a sink: sink.accept(width, height, bits, colour type,
// error) sizes what it keeps and gives the bytes of a row, or 0 to refuse the file (with the
// reason in error); sink.row(index, bytes) takes each row as the file has it. line holds one
// row; it is the caller's, so a jump leaves nothing behind.
template <typename Sink>
bool decode(FILE* file, Sink& sink, ErrorText& error, std::vector<unsigned char>& line) {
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
    const png_uint_32 height = png_get_image_height(png, info);
    const size_t rowBytes = sink.accept(png_get_image_width(png, info), height, png_get_bit_depth(png, info),
                                        png_get_color_type(png, info), error);
    if (rowBytes == 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_read_update_info(png, info);
    line.assign(rowBytes, 0);
    for (png_uint_32 row = 0; row < height; ++row) {
        png_read_row(png, line.data(), nullptr);
        sink.row(row, line.data());
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// 8-bit RGB, with the alpha of RGBA apart, bottom row first.
struct RgbSink {
    PngImage& image;
    std::vector<unsigned char>& alpha;
    size_t channels = 3;
    size_t accept(png_uint_32 width, png_uint_32 height, int bits, int type, ErrorText& error) {
        if (bits != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA)) {
            std::snprintf(error.text, sizeof error.text, "not an 8-bit RGB picture");
            return 0;
        }
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        const size_t pixels = static_cast<size_t>(width) * height;
        image.rgb.assign(pixels * 3u, 0);
        channels = type == PNG_COLOR_TYPE_RGB_ALPHA ? 4u : 3u;
        if (channels == 4) alpha.assign(pixels, 0);
        return static_cast<size_t>(width) * channels;
    }
    void row(png_uint_32 index, const unsigned char* line) {
        const size_t width = static_cast<size_t>(image.width);
        const size_t first = static_cast<size_t>(image.height - 1 - static_cast<int>(index)) * width;
        for (size_t x = 0; x < width; ++x) {
            std::copy_n(&line[x * channels], 3, &image.rgb[(first + x) * 3u]);
            if (channels == 4) alpha[first + x] = line[x * channels + 3];
        }
    }
};

// Grey of 8 or 16 bits, top row first.
struct GraySink {
    GrayImage& image;
    size_t accept(png_uint_32 width, png_uint_32 height, int bits, int type, ErrorText& error) {
        if ((bits != 8 && bits != 16) || type != PNG_COLOR_TYPE_GRAY) {
            std::snprintf(error.text, sizeof error.text, "not an 8- or 16-bit grey picture");
            return 0;
        }
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        image.bits = bits;
        image.values.assign(static_cast<size_t>(width) * height, 0);
        return static_cast<size_t>(width) * static_cast<size_t>(bits / 8);
    }
    void row(png_uint_32 index, const unsigned char* line) {
        const size_t width = static_cast<size_t>(image.width);
        std::uint16_t* out = &image.values[index * width];
        for (size_t x = 0; x < width; ++x)
            out[x] = image.bits == 8 ? line[x] : static_cast<std::uint16_t>(line[2 * x] << 8 | line[2 * x + 1]);
    }
};

}  // namespace

bool readPNG(const std::string& path, PngImage& image, std::string* error) {
    std::vector<unsigned char> alpha;
    return readPNG(path, image, alpha, error);
}

bool readPNG(const std::string& path, PngImage& image, std::vector<unsigned char>& alpha, std::string* error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(openRegularStream(path), std::fclose);
    if (!file) {
        if (error) *error = "cannot open";
        return false;
    }
    ErrorText text;
    image = PngImage{};
    alpha.clear();
    std::vector<unsigned char> line;
    RgbSink sink{image, alpha};
    if (!decode(file.get(), sink, text, line)) {
        if (error) *error = text.text[0] ? text.text : "not a PNG picture";
        image = PngImage{};
        alpha.clear();
        return false;
    }
    return true;
}

bool pngFileIsWhole(const std::string& path) {
    FILE* file = openRegularStream(path);
    if (file == nullptr) return false;
    auto read32 = [](const unsigned char* b) {
        return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
    };
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[8];
    bool whole = false;
    if (std::fread(head, 1, 8, file) == 8 && std::equal(head, head + 8, kSignature)) {
        std::vector<unsigned char> data(1 << 16);
        while (std::fread(head, 1, 8, file) == 8) {
            uint32_t left = read32(head);
            if (left > 0x7fffffffu) break;  // the format's own bound on a chunk's length
            uLong crc = crc32(0L, head + 4, 4);
            while (left > 0) {
                const size_t piece = std::min<size_t>(left, data.size());
                if (std::fread(data.data(), 1, piece, file) != piece) break;
                crc = crc32(crc, data.data(), static_cast<uInt>(piece));
                left -= static_cast<uint32_t>(piece);
            }
            unsigned char stored[4];
            if (left > 0 || std::fread(stored, 1, 4, file) != 4 || read32(stored) != crc) break;
            if (std::equal(head + 4, head + 8, "IEND")) {
                whole = true;
                break;
            }
        }
    }
    std::fclose(file);
    return whole;
}

bool readGrayPNG(const std::string& path, GrayImage& image, std::string* error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(openRegularStream(path), std::fclose);
    if (!file) {
        if (error) *error = "cannot open";
        return false;
    }
    ErrorText text;
    image = GrayImage{};
    std::vector<unsigned char> line;
    GraySink sink{image};
    if (!decode(file.get(), sink, text, line)) {
        if (error) *error = text.text[0] ? text.text : "not a PNG picture";
        image = GrayImage{};
        return false;
    }
    return true;
}

bool decodePNGToRGBA(const unsigned char* bytes, std::size_t size, int& width, int& height,
                     std::vector<unsigned char>& rgba, std::string* error) {
    const auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) return refuse("not a PNG image");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size)) return refuse(image.message);
    if (static_cast<std::size_t>(image.width) * image.height > kMaxDecodedTexels) {
        png_image_free(&image);
        return refuse(std::to_string(image.width) + "x" + std::to_string(image.height) + " pixels is too large");
    }
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        return refuse(why);
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}
