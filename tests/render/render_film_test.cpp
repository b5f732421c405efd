// armaton-render's films, smooth edges, backgrounds and large sizes, through its real command
// line; the films are read back by FFmpeg's own ffprobe and ffmpeg, as a user's player would.
#include "files/png_file.h"
#include "render/render_support.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// ffprobe's KEY=VALUE lines for the first video stream, after counting its frames.
std::string probe(const std::string& film, const std::string& folder) {
    const RunResult run = runShell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                   "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames:"
                                   "stream_tags=alpha_mode:format=duration -of default=nw=1 " +
                                       quoted(film),
                                   folder);
    return run.out;
}

std::string field(const std::string& probed, const std::string& key) {
    const size_t at = probed.find(key + "=");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 1;
    return probed.substr(start, probed.find('\n', start) - start);
}

// Every frame of the film as RGBA, top row first, one string a frame.
std::vector<std::string> decodeFrames(const std::string& film, const std::string& folder, int width, int height,
                                      const std::string& decoder = "") {
    const RunResult run = runShell("ffmpeg -v error " + (decoder.empty() ? "" : "-c:v " + decoder + " ") + "-i " +
                                       quoted(film) + " -vsync passthrough -f rawvideo -pix_fmt rgba -",
                                   folder);
    const size_t size = static_cast<size_t>(width) * height * 4;
    std::vector<std::string> frames;
    for (size_t at = 0; at + size <= run.out.size(); at += size) frames.push_back(run.out.substr(at, size));
    return frames;
}

struct Rgba {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb, alpha;  // bottom row first
};

Rgba readRgba(const std::string& path) {
    Rgba picture;
    PngImage image;
    if (!readPNG(path, image, picture.alpha)) return picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb = std::move(image.rgb);
    return picture;
}

// The PSNR of a decoded frame (top row first, RGBA, maybe padded wider and taller) against
// a picture (bottom row first, RGB), over the picture's pixels.
double psnr(const std::string& frame, int frameWidth, const Picture& picture) {
    double squares = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double a = static_cast<unsigned char>(frame[(static_cast<size_t>(y) * frameWidth + x) * 4 + c]);
                const double b = picture.rgb[(static_cast<size_t>(picture.height - 1 - y) * picture.width + x) * 3 + c];
                squares += (a - b) * (a - b);
            }
    const double mean = squares / (3.0 * picture.width * picture.height);
    return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

struct FilmCase {
    const char* name;
    const char* file;
    const char* codec;
    const char* pixelFormat;
    const char* rate;  // as ffprobe gives it
    double minimumPsnr;
};

void PrintTo(const FilmCase& film, std::ostream* out) { *out << film.name; }

class RenderFilm : public ::testing::TestWithParam<FilmCase> {};

const std::vector<std::string> kRender = {"--textures", textureFolder(), "--animate"};

std::vector<std::string> with(std::vector<std::string> more) {
    std::vector<std::string> all = kRender;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

}  // namespace

// The film holds every frame of the range in order at its rate, each within the codec's loss
// of that frame's PNG from the same run. Frames 125-140 cross the first surprise (frame 131),
// where the picture changes most from one frame to the next.
TEST_P(RenderFilm, HoldsEveryFrameOfTheRunAtItsRate) {
    const FilmCase& film = GetParam();
    ScratchFolder scratch;
    const RunResult run =
        runRender(with({"--frames", "125-140", "--fps", "25", "-o", "f_###.png", "-o", film.file}),
                  scratch.root());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string probed = probe(film.file, scratch.root());
    EXPECT_EQ(field(probed, "codec_name"), film.codec) << probed;
    EXPECT_EQ(field(probed, "pix_fmt"), film.pixelFormat) << probed;
    EXPECT_EQ(field(probed, "width") + "x" + field(probed, "height"), "340x296");
    EXPECT_EQ(field(probed, "r_frame_rate"), film.rate) << probed;
    EXPECT_EQ(field(probed, "nb_read_frames"), "16") << probed;
    EXPECT_NEAR(std::stod("0" + field(probed, "duration")), 16 / 25.0, 0.011) << probed;

    const std::vector<std::string> frames = decodeFrames(film.file, scratch.root(), 340, 296);
    ASSERT_EQ(frames.size(), 16u);
    for (size_t k = 0; k < frames.size(); ++k) {
        const std::string name = "f_" + std::to_string(125 + k) + ".png";
        const Picture picture = readPicture(scratch.path(name));
        ASSERT_EQ(picture.width, 340) << name;
        EXPECT_GE(psnr(frames[k], 340, picture), film.minimumPsnr) << "frame " << name;
    }
    // Nothing but the film and the pictures: the temporary became the film.
    EXPECT_EQ(scratch.entries().size(), 17u);
}

// The GIF's palette error: a palette made from the frames leaves little out.
INSTANTIATE_TEST_SUITE_P(Formats, RenderFilm,
                         ::testing::Values(FilmCase{"Mp4", "bee.mp4", "h264", "yuv420p", "25/1", 35.0},
                                           FilmCase{"Webm", "bee.webm", "vp9", "yuv420p", "25/1", 35.0},
                                           FilmCase{"Gif", "bee.gif", "gif", "bgra", "25/1", 35.0}),
                         [](const ::testing::TestParamInfo<FilmCase>& info) { return std::string(info.param.name); });

// H.264's 4:2:0 takes no odd side: the film gets one more column and row of the background,
// said once for the run, and what the picture holds is all there.
TEST(RenderFilmSize, OddSizeIsPaddedWithTheBackgroundAndSaidOnce) {
    ScratchFolder scratch;
    const RunResult run = runRender(
        with({"--size", "341x297", "--background", "30,30,90", "-o", "odd.png", "-o", "odd.mp4", "-o", "odd.webm"}),
        scratch.root());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("341x297 has an odd side"), std::string::npos) << run.err;
    for (const char* film : {"odd.mp4", "odd.webm"}) {
        const std::string probed = probe(film, scratch.root());
        EXPECT_EQ(field(probed, "width") + "x" + field(probed, "height"), "342x298") << film;
        const std::vector<std::string> frames = decodeFrames(film, scratch.root(), 342, 298);
        ASSERT_EQ(frames.size(), 1u) << film;
        // A lone frame, all of it coded at once, keeps less than a film's frames do.
        EXPECT_GE(psnr(frames[0], 342, readPicture(scratch.path("odd.png"))), 30.0) << film;
        // The added row's middle, away from the bee: the background.
        const unsigned char* pixel = reinterpret_cast<const unsigned char*>(&frames[0][(297 * 342 + 170) * 4]);
        EXPECT_NEAR(pixel[0], 30, 8) << film;
        EXPECT_NEAR(pixel[2], 90, 8) << film;
    }
}

// A clear background is clear in the PNG and in the WebM's alpha; the bee's body is opaque and
// its translucent wings partly so. Each pixel's alpha is the coverage that drawing over black
// and over white shows (white - black = (1 - alpha) x 255), and its colour, weighted by it,
// is the colour over black. The GIF has one transparent colour for what is less than half
// covered.
TEST(RenderBackground, TransparentIsKeptByPngWebmAndGif) {
    ScratchFolder scratch;
    const std::vector<std::string> common{"--textures", textureFolder(), "--background"};
    auto render = [&](const std::string& background, std::vector<std::string> outputs) {
        std::vector<std::string> args = common;
        args.push_back(background);
        for (const std::string& output : outputs) args.insert(args.end(), {"-o", output});
        return runRender(args, scratch.root());
    };
    const RunResult run = render("transparent", {"t.png", "t.webm", "t.gif"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(render("black", {"black.png"}).status, 0);
    ASSERT_EQ(render("255,255,255", {"white.png"}).status, 0);
    const Rgba png = readRgba(scratch.path("t.png"));
    const Picture black = readPicture(scratch.path("black.png"));
    const Picture white = readPicture(scratch.path("white.png"));
    ASSERT_EQ(png.alpha.size(), 340u * 296u);
    ASSERT_EQ(black.rgb.size(), png.rgb.size());
    ASSERT_EQ(white.rgb.size(), png.rgb.size());
    size_t clear = 0, opaque = 0, partial = 0, wrongAlpha = 0, wrongColour = 0;
    for (size_t i = 0; i < png.alpha.size(); ++i) {
        const int a = png.alpha[i];
        clear += a == 0;
        opaque += a == 255;
        partial += a > 20 && a < 235;
        // Green, the channel the bee's colours least often fill.
        const int shown = 255 - (white.rgb[i * 3 + 1] - black.rgb[i * 3 + 1]);
        if (std::abs(shown - a) > 3) ++wrongAlpha;
        for (int c = 0; c < 3; ++c)
            if (std::abs(png.rgb[i * 3 + c] * a / 255.0 - black.rgb[i * 3 + c]) > 2.0) ++wrongColour;
    }
    EXPECT_EQ(png.alpha.front(), 0);
    EXPECT_EQ(png.alpha.back(), 0);
    EXPECT_GT(clear, png.alpha.size() / 2);
    EXPECT_GT(opaque, 10000u) << "the body";
    EXPECT_GT(partial, 1000u) << "the wings";
    EXPECT_EQ(wrongAlpha, 0u);
    EXPECT_EQ(wrongColour, 0u);

    const std::string probed = probe("t.webm", scratch.root());
    EXPECT_EQ(field(probed, "TAG:alpha_mode"), "1") << probed;
    const std::vector<std::string> webm = decodeFrames("t.webm", scratch.root(), 340, 296, "libvpx-vp9");
    ASSERT_EQ(webm.size(), 1u);
    const std::vector<std::string> gif = decodeFrames("t.gif", scratch.root(), 340, 296);
    ASSERT_EQ(gif.size(), 1u);
    int webmWorst = 0;
    size_t gifWrong = 0;
    for (int y = 0; y < 296; ++y)
        for (int x = 0; x < 340; ++x) {
            const int a = png.alpha[static_cast<size_t>(295 - y) * 340 + x];
            const size_t at = (static_cast<size_t>(y) * 340 + x) * 4 + 3;
            webmWorst = std::max(webmWorst, std::abs(static_cast<unsigned char>(webm[0][at]) - a));
            if (static_cast<unsigned char>(gif[0][at]) != (a >= 128 ? 255 : 0)) ++gifWrong;
        }
    EXPECT_LE(webmWorst, 12);
    EXPECT_EQ(gifWrong, 0u);
}

// A plain colour fills what the bee does not cover.
TEST(RenderBackground, PlainColourFillsTheRest) {
    ScratchFolder scratch;
    ASSERT_EQ(runRender({"--textures", textureFolder(), "--background", "10,200,30", "-o", "c.png"}, scratch.root())
                  .status,
              0);
    const Picture picture = readPicture(scratch.path("c.png"));
    ASSERT_EQ(picture.width, 340);
    EXPECT_EQ(std::vector<unsigned char>(picture.rgb.begin(), picture.rgb.begin() + 3),
              (std::vector<unsigned char>{10, 200, 30}));
}

// More samples a pixel smooth the silhouette: pixels half bee and half background, where one
// sample gives none, and a picture that differs from one sample's only at edges.
TEST(RenderSamples, FourSamplesSmoothTheEdgesAndOnlyThem) {
    ScratchFolder scratch;
    for (const char* samples : {"1", "4"}) {
        const std::string name = std::string("s") + samples;
        ASSERT_EQ(runRender({"--textures", textureFolder(), "--samples", samples, "--background", "transparent", "-o",
                             name + "_alpha.png"},
                            scratch.root())
                      .status,
                  0);
        ASSERT_EQ(runRender({"--textures", textureFolder(), "--samples", samples, "-o", name + ".png"}, scratch.root())
                      .status,
                  0);
    }
    const Rgba one = readRgba(scratch.path("s1_alpha.png"));
    const Rgba four = readRgba(scratch.path("s4_alpha.png"));
    ASSERT_EQ(one.alpha.size(), four.alpha.size());
    size_t smoothed = 0;
    for (size_t i = 0; i < one.alpha.size(); ++i)
        if ((one.alpha[i] == 0 || one.alpha[i] == 255) && four.alpha[i] > 0 && four.alpha[i] < 255) ++smoothed;
    EXPECT_GT(smoothed, 300u) << "silhouette pixels with partial coverage";

    const Picture a = readPicture(scratch.path("s1.png"));
    const Picture b = readPicture(scratch.path("s4.png"));
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    auto at = [&](const Picture& p, int x, int y) { return &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3]; };
    size_t differ = 0, awayFromEdges = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (std::equal(at(a, x, y), at(a, x, y) + 3, at(b, x, y))) continue;
            ++differ;
            // An edge: some neighbour of the one-sample picture differs from the pixel.
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    const int nx = std::clamp(x + dx, 0, a.width - 1), ny = std::clamp(y + dy, 0, a.height - 1);
                    for (int c = 0; c < 3; ++c)
                        if (std::abs(at(a, nx, ny)[c] - at(a, x, y)[c]) > 4) edge = true;
                }
            if (!edge) ++awayFromEdges;
        }
    EXPECT_GT(differ, 300u);
    EXPECT_LE(awayFromEdges, differ / 100) << "of " << differ << " changed pixels";
}

namespace {

// How many pixels of the wider picture, shifted by offset columns, differ from the narrower
// one; and how many of the narrower one are not background. Both have the same height, and
// the view's fixed vertical angle puts the same scene on the same pixels around the middle.
std::pair<size_t, size_t> centreAgreement(const Picture& wide, const Picture& narrow) {
    const int offset = (wide.width - narrow.width) / 2;
    size_t differ = 0, bee = 0;
    for (int y = 0; y < narrow.height; ++y)
        for (int x = 0; x < narrow.width; ++x) {
            const unsigned char* p = &wide.rgb[(static_cast<size_t>(y) * wide.width + x + offset) * 3];
            const unsigned char* q = &narrow.rgb[(static_cast<size_t>(y) * narrow.width + x) * 3];
            if (!std::equal(p, p + 3, q)) ++differ;
            if (q[0] || q[1] || q[2]) ++bee;
        }
    return {differ, bee};
}

}  // namespace

// Sides beyond what EGL's pbuffers take (4096 on Mesa) are drawn into framebuffer objects,
// and show the very scene a smaller picture shows, shifted to the middle.
TEST(RenderLargeSizes, BeyondThePbufferShowTheSameBee) {
    ScratchFolder scratch;
    struct Case {
        const char* size;
        const char* reference;
    };
    for (const Case& c : {Case{"4097x100", "4095x100"}, Case{"8192x64", "4094x64"}}) {
        const RunResult big = runRender({"--textures", textureFolder(), "--size", c.size, "-o", "big.png"}, scratch.root());
        ASSERT_EQ(big.status, 0) << c.size << ": " << big.err;
        ASSERT_EQ(runRender({"--textures", textureFolder(), "--size", c.reference, "-o", "ref.png"}, scratch.root()).status,
                  0);
        const auto [differ, bee] = centreAgreement(readPicture(scratch.path("big.png")), readPicture(scratch.path("ref.png")));
        EXPECT_GT(bee, 500u) << c.size << ": the bee is in the picture";
        EXPECT_LE(differ, bee / 100) << c.size << ": " << differ << " pixels differ of " << bee;
    }
}

// A framebuffer object draws what the pbuffer draws: forced at the default size, the picture
// is the pbuffer's but for rounding in a few blended pixels.
TEST(RenderLargeSizes, FramebufferDrawsWhatThePbufferDraws) {
    ScratchFolder scratch;
    ASSERT_EQ(runRender({"--textures", textureFolder(), "-o", "pbuffer.png"}, scratch.root()).status, 0);
    ASSERT_EQ(runRender({"--textures", textureFolder(), "-o", "fbo.png"}, scratch.root(),
                        {"ARMATON_TEST_PBUFFER_MAX_SIDE=100"})
                  .status,
              0);
    const Picture a = readPicture(scratch.path("pbuffer.png"));
    const Picture b = readPicture(scratch.path("fbo.png"));
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    size_t differ = 0;
    int worst = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        worst = std::max(worst, std::abs(a.rgb[i] - b.rgb[i]));
        if (a.rgb[i] != b.rgb[i]) ++differ;
    }
    EXPECT_LE(worst, 1);
    EXPECT_LE(differ, 20u);
}

// A disk that fills while the film is written ends the run with one line; no film is left
// under its name (the earlier one stays) and no temporary beside it.
TEST(RenderFilmFailure, FullDiskLeavesTheEarlierFilm) {
    ScratchFolder scratch;
    const std::string render = renderProgram() + " --textures " + textureFolder() +
                               " --size 320x240 --crf 0 --animate --frames 1-100 -o bee.mp4";
    writeFile(scratch.path("bee.mp4"), "the earlier film");
    const RunResult limited = runShell("ulimit -f 64; exec " + render, scratch.root());
    EXPECT_EQ(limited.status, 1) << limited.err;
    EXPECT_EQ(limited.err, "armaton-render: cannot save bee.mp4: File too large\n");
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"bee.mp4"});
    EXPECT_TRUE(readFile(scratch.path("bee.mp4")) == "the earlier film");

    fs::create_directory(scratch.path("small"));
    if (mount("tmpfs", scratch.path("small").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs may be mounted here; the file-size limit stood in for a full disk";
    writeFile(scratch.path("small/bee.mp4"), "the earlier film");
    const RunResult full = runShell(render + " -o small/bee.mp4", scratch.root());
    const std::vector<std::string> left = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch.path("small"))) names.push_back(entry.path().filename());
        return names;
    }();
    const std::string earlier = readFile(scratch.path("small/bee.mp4"));
    umount(scratch.path("small").c_str());
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "armaton-render: cannot save small/bee.mp4: No space left on device\n");
    EXPECT_EQ(left, std::vector<std::string>{"bee.mp4"});
    EXPECT_TRUE(earlier == "the earlier film");
}

// Interrupted while the film is being written: no half film under its name, the earlier
// one stays, and no temporary is left.
TEST(RenderFilmFailure, InterruptLeavesNoHalfFilm) {
    ScratchFolder scratch;
    writeFile(scratch.path("bee.webm"), "the earlier film");
    const std::string render = renderProgram() + " --textures " + textureFolder() +
                               " --size 320x240 --animate --frames 1-100000 -o bee.webm";
    // Interrupted once the temporary exists and holds the header and a frame or more.
    // A job started with & ignores SIGINT unless told otherwise, as a shell without job
    // control makes it.
    const RunResult run = runShell("env --default-signal=INT " + render + " & pid=$!; "
                                            "for i in $(seq 600); do "
                                            "  t=$(find . -name '.bee.webm.*' -size +2k | head -1); "
                                            "  [ -n \"$t\" ] && break; sleep 0.05; done; "
                                            "[ -n \"$t\" ] || echo 'no temporary appeared'; "
                                            "kill -INT $pid; wait $pid; echo status=$?",
                                   scratch.root());
    EXPECT_EQ(run.out.find("no temporary appeared"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("status=130"), std::string::npos) << run.out;
    EXPECT_TRUE(readFile(scratch.path("bee.webm")) == "the earlier film");
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"bee.webm"});
}

// A film is the same bytes from run to run, as farm checksums and split runs need: no random
// track id, no clock in it.
TEST(RenderFilm, TwoRunsGiveTheSameBytes) {
    for (const std::string film : {"bee.mp4", "bee.webm", "bee.gif"}) {
        SCOPED_TRACE(film);
        ScratchFolder first, second;
        const std::vector<std::string> args{"--textures", textureFolder(), "--size", "80x60", "--animate",
                                            "--frames", "1-6", "-o", film};
        ASSERT_EQ(runRender(args, first.root()).status, 0);
        ASSERT_EQ(runRender(args, second.root()).status, 0);
        const std::string bytes = readFile(first.path(film));
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == readFile(second.path(film))) << "the two runs' films differ";
    }
}

// The encoders' own lines come only with --verbose, and change nothing in the film.
TEST(RenderFilm, TheEncodersSpeakOnlyWhenAskedTo) {
    const struct {
        const char* film;
        const char* encoderMark;
    } cases[] = {{"bee.mp4", "[libx264 @ "}, {"bee.webm", "[libvpx-vp9 @ "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.film);
        ScratchFolder quiet, verbose;
        std::vector<std::string> args{"--textures", textureFolder(), "--size", "64x48", "--animate",
                                      "--frames", "1-3", "-o", c.film};
        const RunResult plain = runRender(args, quiet.root());
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.err, "");
        args.push_back("--verbose");
        const RunResult told = runRender(args, verbose.root());
        ASSERT_EQ(told.status, 0) << told.err;
        EXPECT_NE(told.err.find(c.encoderMark), std::string::npos) << told.err;
        EXPECT_TRUE(readFile(quiet.path(c.film)) == readFile(verbose.path(c.film)));
    }
}

// A GIF's frames wait in a spool beside the film, not in /tmp: with a /tmp far too small for
// them (a tmpfs of 64 KiB mounted over it for this run alone) the film is still made, and no
// spool is left anywhere.
TEST(RenderFilm, TheGifSpoolIsBesideTheFilmNotInTmp) {
    ScratchFolder scratch;
    const RunResult run = runShell("unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs /tmp || exit 99; exec " +
                                       renderProgram() + " --textures " + textureFolder() +
                                       " --size 160x120 --animate --frames 1-12 -o bee.gif'",
                                   scratch.root());
    if (run.status == 99) GTEST_SKIP() << "no mount namespace or tmpfs here: " << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"bee.gif"});
    EXPECT_EQ(field(probe("bee.gif", scratch.root()), "nb_read_frames"), "12");
}

// A film is never written in place: in a folder the user may not write, holding an earlier
// film the user may, the film is refused before anything is drawn, with the reason, and the
// earlier film stays whole. Run as nobody when the test runs as root, who may write anywhere.
TEST(RenderFilmFailure, ALockedFolderRefusesTheFilmBeforeDrawing) {
    for (const std::string film : {"bee.mp4", "bee.webm", "bee.gif"}) {
        SCOPED_TRACE(film);
        ScratchFolder scratch;
        fs::create_directory(scratch.path("locked"));
        writeFile(scratch.path("locked/" + film), "the earlier film");
        fs::permissions(scratch.path("locked/" + film), fs::perms(0666));
        fs::permissions(scratch.path("locked"), fs::perms(0555));
        fs::create_directory(scratch.path("out"));
        fs::permissions(scratch.path("out"), fs::perms(0777));
        const std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        const RunResult run = runShell(as + renderProgram() + " --textures " + textureFolder() +
                                           " --size 40x30 --animate --frames 1-4 -o out/f_#.png -o locked/" + film,
                                       scratch.root());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "armaton-render: cannot save locked/" + film +
                               ": a film is written beside its name and then renamed, and the folder locked may not "
                               "be written (Permission denied)\n");
        EXPECT_TRUE(fs::is_empty(scratch.path("out"))) << "drawn before the film was refused";
        fs::permissions(scratch.path("locked"), fs::perms(0755));
        EXPECT_TRUE(readFile(scratch.path("locked/" + film)) == "the earlier film");
        EXPECT_EQ(fs::directory_iterator(scratch.path("locked"))->path().filename(), film);
    }
}
