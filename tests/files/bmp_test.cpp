/*
 * Drives the BMP writer and reader through real files in a scratch folder. Pictures saved by the
 * writer are read back and their header bytes checked at fixed offsets, while files assembled by
 * hand show the reader longer headers, damaged fields and cut-off data. Unreadable input must give
 * null, and a refused size must leave no file behind. The last tests run their reads in forked
 * children under an alarm, so that a fault or a hang becomes a wait status the parent can report.
 */
#include "files/bmp.h"
#include "files/files_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The bytes run 11, 48, 85 and so on. As 37 is odd, a value comes back only after 256 bytes, so
// neighbouring channels and pixels differ and a swap shows up in a comparison. Rows differ too as
// long as 3 * width is no multiple of 256.
std::vector<unsigned char> testPicture(int width, int height) {
    // The cast comes first so that the whole product is computed in size_t instead of int.
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 37 + 11);
    return rgb;
}

// Reads a little-endian value from its top byte down: 66 00 00 00 in hex gives 102. The cast to
// unsigned char matters because a plain char may be signed, and a byte of 0x80 or more would then
// fill the upper bits with ones. The caller must make sure that offset + 3 lies inside the file.
uint32_t field32(const std::string& file, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(file[offset + i]);
    return v;
}

uint16_t field16(const std::string& file, size_t offset) {
    return static_cast<uint16_t>(static_cast<unsigned char>(file[offset]) |
                                 static_cast<unsigned char>(file[offset + 1]) << 8);
}

// Overwrites four bytes in place, lowest first, so 54 becomes 36 00 00 00 in hex. The string must
// already reach offset + 4, since nothing here makes it longer.
void put32(std::string& file, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<char>(v >> (8 * i));
}

void put16(std::string& file, size_t offset, uint16_t v) {
    file[offset] = static_cast<char>(v);
    file[offset + 1] = static_cast<char>(v >> 8);
}

// A BMP built byte by byte, independently of writeBMP: 54-byte headers, then padded BGR rows.
std::string handMadeBmp(int width, int height, uint32_t infoSize = 40) {
    // Rounds the row up to a multiple of four by adding 3 and clearing the two low bits: width 3
    // gives 9 + 3 = 12, and width 2 gives 6 + 3 = 9, cut to 8.
    const size_t row = (3 * static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3);
    const uint32_t offset = 14 + infoSize;
    // Starting from zeros leaves every header field that is not set below at 0, including the
    // extra bytes of a longer info header.
    std::string file(offset, '\0');
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, static_cast<uint32_t>(offset + row * height));
    put32(file, 10, offset);
    put32(file, 14, infoSize);
    put32(file, 18, static_cast<uint32_t>(width));
    put32(file, 22, static_cast<uint32_t>(height));
    put16(file, 26, 1);
    put16(file, 28, 24);
    // The pattern runs through the pad bytes as well, so a reader that took padding for pixels
    // would return visibly wrong values instead of zeros.
    for (size_t i = 0; i < row * height; ++i) file.push_back(static_cast<char>(i * 13 + 5));
    return file;
}

using Pixels = std::unique_ptr<unsigned char[]>;

}  // namespace

// Widths 1 to 5 need 1, 2, 3, 0 and 1 pad bytes, so each possible padding occurs at least once.
TEST(Bmp, RoundTripKeepsEveryByteForEveryPadding) {
    ScratchFolder folder;
    for (int width = 1; width <= 5; ++width) {
        for (int height : {1, 2, 7}) {
            SCOPED_TRACE("width " + std::to_string(width) + ", height " + std::to_string(height));
            const std::string path = folder.path("round.bmp");
            const std::vector<unsigned char> picture = testPicture(width, height);
            ASSERT_EQ(writeBMP(path.c_str(), width, height, picture.data()), SaveResult::Saved);

            // The outer remainder turns the 4 that a width of 4 would give into 0.
            const size_t pad = (4 - (3 * width) % 4) % 4;
            const std::string file = readFile(path);
            EXPECT_EQ(file.size(), 54 + (3 * width + pad) * height);
            EXPECT_EQ(field32(file, 2), file.size());

            int w = 0, h = 0;
            // Pixels takes ownership of the array that readBMP returns and frees it with delete[]
            // at the end of each turn.
            const Pixels back(readBMP(path.c_str(), w, h));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, height);
            EXPECT_EQ(std::memcmp(back.get(), picture.data(), picture.size()), 0);
        }
    }
}

// Four pixels make 12 bytes, so the rows need no padding and the file is 54 + 4 * 12 = 102 bytes
// long.
TEST(Bmp, WritesTheHeaderFieldsAndBottomRowFirstInBlueGreenRed) {
    ScratchFolder folder;
    const std::string path = folder.path("four.bmp");
    std::vector<unsigned char> picture = testPicture(4, 4);
    picture[0] = 200;  // red, green, blue of the bottom-left pixel
    picture[1] = 100;
    picture[2] = 50;
    ASSERT_EQ(writeBMP(path.c_str(), 4, 4, picture.data()), SaveResult::Saved);

    const std::string file = readFile(path);
    ASSERT_EQ(file.size(), 102u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    // Each entry gives a header offset, the field's size in bytes and its expected value. The size
    // picks field32 or field16 below, and the two-byte result widens to uint32_t for the
    // comparison.
    const struct {
        size_t offset;
        int size;
        uint32_t value;
    } fields[] = {{2, 4, 102}, {6, 2, 0},  {8, 2, 0},  {10, 4, 54},   {14, 4, 40},   {18, 4, 4}, {22, 4, 4},
                  {26, 2, 1},  {28, 2, 24}, {30, 4, 0}, {34, 4, 0},    {38, 4, 2834}, {42, 4, 2834},
                  {46, 4, 0},  {50, 4, 0}};
    for (const auto& field : fields) {
        SCOPED_TRACE("field at " + std::to_string(field.offset));
        EXPECT_EQ(field.size == 4 ? field32(file, field.offset) : field16(file, field.offset), field.value);
    }
    // Row 0 of the picture is the bottom row, and the file stores that row first, so its first
    // pixel follows the header directly with only the channel order reversed.
    EXPECT_EQ(static_cast<unsigned char>(file[54]), 50);
    EXPECT_EQ(static_cast<unsigned char>(file[55]), 100);
    EXPECT_EQ(static_cast<unsigned char>(file[56]), 200);
}

// The picture ends on the last byte of a page whose successor is unmapped: a writer that
// copied whole padded rows out of it would fault on the last row.
TEST(Bmp, WriterNeverReadsPastTheEndOfThePicture) {
    ScratchFolder folder;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Two adjacent pages are mapped as one block so that the second can be made a guard page right
    // behind the first.
    void* mapping = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    unsigned char* base = static_cast<unsigned char*>(mapping);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);

    // These widths need 1, 2, 3 and 1 pad bytes. Width 4 would prove nothing here, because its
    // padded row is no longer than its pixels.
    for (int width : {1, 2, 3, 5}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const int height = 3;
        const std::vector<unsigned char> picture = testPicture(width, height);
        // Width 1 makes a picture of 9 bytes, which starts 9 bytes before the guard page. Even
        // width 5 needs just 45 bytes, so the data fits in the first page.
        unsigned char* data = base + page - picture.size();
        std::memcpy(data, picture.data(), picture.size());
        const std::string path = folder.path("edge.bmp");
        ASSERT_EQ(writeBMP(path.c_str(), width, height, data), SaveResult::Saved);
        int w = 0, h = 0;
        const Pixels back(readBMP(path.c_str(), w, h));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::memcmp(back.get(), picture.data(), picture.size()), 0);
    }
    munmap(mapping, 2 * page);
}

// The three header lengths put the pixels at offsets 54, 122 and 138, so a reader with a fixed
// offset of 54 would fail on the last two.
TEST(Bmp, ReadsThePixelsWhereTheOffsetPointsAfterALongerInfoHeader) {
    ScratchFolder folder;
    for (uint32_t infoSize : {40u, 108u, 124u}) {
        SCOPED_TRACE("info header of " + std::to_string(infoSize) + " bytes");
        const std::string file = handMadeBmp(3, 2, infoSize);
        const std::string path = folder.path("long.bmp");
        writeFile(path, file);
        int w = 0, h = 0;
        const Pixels rgb(readBMP(path.c_str(), w, h));
        ASSERT_NE(rgb, nullptr);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        // Row 1 starts after row 0's 9 pixel bytes and 3 pad bytes; blue and red swap.
        const size_t pixels = 14 + infoSize;
        for (size_t row = 0; row < 2; ++row) {
            for (size_t i = 0; i < 9; ++i) {
                // (i / 3) * 3 finds the start of the pixel and 2 - i % 3 mirrors the channel
                // inside it. For row 1 and i = 3, the red of the second pixel, this is pixels + 12
                // + 3 + 2.
                const size_t source = pixels + row * 12 + (i / 3) * 3 + (2 - i % 3);
                EXPECT_EQ(rgb[row * 9 + i], static_cast<unsigned char>(file[source])) << "byte " << row * 9 + i;
            }
        }
    }
}

// Pins the limit from the accepted side; the cases one above the cap are in the rejection test
// below. A height of 1 keeps the file small.
TEST(Bmp, AcceptsTheLargestSide) {
    ScratchFolder folder;
    const std::string path = folder.path("wide.bmp");
    writeFile(path, handMadeBmp(kMaxBmpSide, 1));
    int w = 0, h = 0;
    const Pixels rgb(readBMP(path.c_str(), w, h));
    EXPECT_NE(rgb, nullptr);
    EXPECT_EQ(w, kMaxBmpSide);
    EXPECT_EQ(h, 1);
}

TEST(Bmp, RejectsWhatTheFileCannotHold) {
    const std::string good = handMadeBmp(2, 2);
    // Each variant is a copy of the good file with a single field changed, so nothing but that
    // field can cause the rejection.
    const auto with32 = [&](size_t offset, uint32_t value) {
        std::string file = good;
        put32(file, offset, value);
        return file;
    };
    const auto with16 = [&](size_t offset, uint16_t value) {
        std::string file = good;
        put16(file, offset, value);
        return file;
    };
    // 65535 x 21846 needs 196608 * 21846 bytes, 2^32 + 131072: in 32 bits just 131072.
    std::string wraps = handMadeBmp(1, 1).substr(0, 54);
    // 3 * 65535 is 196605, which rounds up to the row length of 196608 used above.
    put32(wraps, 18, 65535);
    put32(wraps, 22, 21846);
    // Supplies exactly as many bytes as the wrapped size asks for, so a size check done in 32 bits
    // would find this file complete.
    wraps.append(131072, '\x7f');

    const struct {
        const char* name;
        std::string bytes;
        // A value of -7 means the outputs must stay untouched, as the header itself was refused; 2
        // means the size was reported before the pixels proved short. The good file has 70 bytes,
        // 16 of them pixels, so an offset of 55 needs 71. An offset of 0xFFFFFFF0 plus 16 would
        // wrap to 0 in 32 bits, and a width of 0x55555556 times 3 would wrap to 2.
        int widthAfter, heightAfter;  // 0: not fixed
    } cases[] = {
        {"not BM", "MB" + good.substr(2), -7, -7},
        {"8 bits per pixel", with16(28, 8), -7, -7},
        {"32 bits per pixel", with16(28, 32), -7, -7},
        {"empty", "", -7, -7},
        {"cut inside the file header", good.substr(0, 9), -7, -7},
        {"cut inside the info header", good.substr(0, 40), -7, -7},
        {"cut inside the pixels", good.substr(0, good.size() - 1), 2, 2},
        {"zero width", with32(18, 0), 0, 0},
        {"zero height", with32(22, 0), 0, 0},
        {"negative width", with32(18, static_cast<uint32_t>(-2)), 0, 0},
        {"negative height (top-down)", with32(22, static_cast<uint32_t>(-2)), 0, 0},
        {"width over the cap", with32(18, kMaxBmpSide + 1), 0, 0},
        {"height over the cap", with32(22, kMaxBmpSide + 1), 0, 0},
        {"row length overflowing 32 bits", with32(18, 0x55555556), 0, 0},
        {"image size overflowing 32 bits", wraps, 0, 0},
        {"offset past the end", with32(10, static_cast<uint32_t>(good.size() + 1)), 0, 0},
        {"offset one byte late", with32(10, 55), 0, 0},
        {"offset near 4 GiB", with32(10, 0xFFFFFFF0u), 0, 0},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path("bad.bmp");
        writeFile(path, c.bytes);
        // No picture has a side of -7, so any write to the outputs can be seen.
        int w = -7, h = -7;
        std::string reason;
        EXPECT_EQ(readBMP(path.c_str(), w, h, &reason), nullptr);
        EXPECT_EQ(reason, "not a complete 24-bit BMP");
        if (c.widthAfter != 0) {
            EXPECT_EQ(w, c.widthAfter);
            EXPECT_EQ(h, c.heightAfter);
        }
        // The same bytes must also be refused when they come from memory, where no file is
        // involved.
        w = h = -7;
        EXPECT_EQ(readBMPFromMemory(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), w, h),
                  nullptr);
    }
    int w = -7, h = -7;
    std::string reason;
    EXPECT_EQ(readBMP(folder.path("missing.bmp").c_str(), w, h, &reason), nullptr);
    EXPECT_EQ(reason, "No such file or directory");
    // A folder exists, so it must be refused for its kind and not for being missing. The outputs
    // still hold -7 after both calls.
    EXPECT_EQ(readBMP(folder.root().c_str(), w, h, &reason), nullptr);
    EXPECT_EQ(reason, "not a regular file");
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
}

TEST(Bmp, WriterRefusesSizesTheReaderWouldRejectAndCreatesNothing) {
    ScratchFolder folder;
    // Holds a single pixel, so a refused size has to be turned down before its pixels are read.
    const std::vector<unsigned char> pixel(3, 0);
    const struct {
        int width, height;
    } sizes[] = {{0, 1}, {1, 0}, {-1, 1}, {1, -4}, {kMaxBmpSide + 1, 1}, {1, kMaxBmpSide + 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        EXPECT_EQ(writeBMP(folder.path("no.bmp").c_str(), size.width, size.height, pixel.data()),
                  SaveResult::WriteFailed);
        EXPECT_TRUE(folder.entries().empty());
    }
    // The size is valid here and the parent folder is absent, which must give a different result
    // from a refused size.
    EXPECT_EQ(writeBMP(folder.path("none/x.bmp").c_str(), 1, 1, pixel.data()), SaveResult::CouldNotCreate);
}

namespace {

// Runs body in a forked child that alarm() ends after kTimeLimit seconds; returns the child's
// wait status, so a hang shows as SIGALRM and a fault as its own signal.
constexpr unsigned kTimeLimit = 5;

// A gtest failure recorded inside the child would be lost with it, so body has to report through
// its return value, which becomes the exit code.
int statusOfChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(kTimeLimit);
        // _exit skips the exit handlers and the buffered output that the child inherited from the
        // test process.
        _exit(body());
    }
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return std::string("killed by signal ") + strsignal(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

// Another program cutting the file and writing it again while it is read: no read may fault,
// and each one gives either the picture or null.
TEST(Bmp, AFileRewrittenWhileItIsReadGivesThePictureOrNull) {
    ScratchFolder folder;
    const std::string path = folder.path("bee.bmp");
    // The file has 54 + 1024 * 3072 = 3145782 bytes, which takes at least 49 writes of up to 65536
    // bytes, so a reader has many chances to meet it half written.
    constexpr int kSide = 1024;
    const std::vector<unsigned char> picture = testPicture(kSide, kSide);
    ASSERT_EQ(writeBMP(path.c_str(), kSide, kSide, picture.data()), SaveResult::Saved);
    const std::string bytes = readFile(path);

    const pid_t rewriter = fork();
    if (rewriter == 0) {
        alarm(kTimeLimit * 2);  // never outlives the test, whatever happens to it
        for (;;) {
            // O_TRUNC cuts the file to nothing at the start of each turn, which is what pulls the
            // data away from under a running read.
            const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0) _exit(1);
            for (size_t at = 0; at < bytes.size();) {
                const ssize_t wrote = write(fd, bytes.data() + at, std::min<size_t>(bytes.size() - at, 65536));
                if (wrote <= 0) _exit(1);
                // write may take fewer bytes than it was offered, so the position moves by what
                // was really written.
                at += static_cast<size_t>(wrote);
            }
            close(fd);
        }
    }
    // A failed fork must stop the test here, because kill with a pid of -1 below would signal
    // every process it is allowed to reach.
    ASSERT_GT(rewriter, 0);
    const int status = statusOfChild([&] {
        for (int i = 0; i < 3000; ++i) {
            int w = 0, h = 0;
            const Pixels rgb(readBMP(path.c_str(), w, h));
            // Null is an accepted outcome; a picture that is returned must match in size and in
            // every byte.
            if (rgb != nullptr &&
                (w != kSide || h != kSide || std::memcmp(rgb.get(), picture.data(), picture.size()) != 0)) {
                return 1;
            }
        }
        return 0;
    });
    // The rewriter loops until it is killed, so this comes before the check, and waitpid then
    // removes the dead process.
    kill(rewriter, SIGKILL);
    waitpid(rewriter, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
}

// Opening a pipe that has no writer can block for ever, and /dev/zero never ends, so a careless
// reader would be stopped by the child's alarm.
TEST(Bmp, APipeOrADeviceUnderTheNameReadsAsNullAtOnce) {
    ScratchFolder folder;
    const std::string fifo = folder.path("bee.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        const int status = statusOfChild([&] {
            int w = -7, h = -7;
            // The conditions bind tighter than the ?:, so 0 is returned only for null with both
            // outputs untouched.
            return readBMP(path.c_str(), w, h) == nullptr && w == -7 && h == -7 ? 0 : 1;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
    }
}
