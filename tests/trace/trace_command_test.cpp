// armaton-trace through its real command line: pictures, statuses, messages, and nothing
// written when it fails.
#include "files/png_file.h"
#include "support/scratch_folder.h"
#include "trace/renderer.h"
#include "trace/trace_options.h"

#include "trace_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace {

// The background test relies on this layout: the first pixel must meet neither shape, and the
// outlines must cross more than 20 pixels at 64x48.
const std::string kScene = sceneHeader("camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }",
                                       "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }") +
                           "sphere { " + materialText({1, 1, 0}, {1, 1, 0}) + " }\n" +
                           "translate(0.8,-1,0,box { " + materialText({0.2, 0.4, 0.9}, {0.2, 0.4, 0.9}) + " })\n";

TEST(TraceCommand, WritesThePictureTheRendererMakes) {
    ScratchFolder folder;
    writeFile(folder.path("scene.ray"), kScene);
    // File names are given relative to the scratch folder, where the program is run.
    const RunResult run = runTrace({"scene.ray", "-o", "picture.png", "--size", "64x48", "--samples", "4"}, folder.root());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");

    PngImage png;
    std::string error;
    ASSERT_TRUE(readPNG(folder.path("picture.png"), png, &error)) << error;
    // Only size and samples are set, as on the command line above; everything else must have the
    // same default in the program as in TraceOptions, or the pictures differ.
    TraceOptions options;
    options.width = 64;
    options.height = 48;
    options.samples = 4;
    const TracedPicture expected = traceScene(sceneOf(kScene), options);
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 48);
    // Byte for byte, so the renderer must give the same picture each time it is run.
    EXPECT_TRUE(png.rgb == expected.rgb);
    // The scene and the picture are all that may remain: a temporary file left behind would show
    // here.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"picture.png", "scene.ray"}));
}

// Rays that meet nothing show the background: a plain colour, or none, the PNG's alpha then
// being the share of a pixel's samples that met something, as drawing over black and over
// white shows it (white - black = (1 - alpha) x 255), and its colour that of those samples.
TEST(TraceCommand, BackgroundIsWhatRaysThatMeetNothingShow) {
    ScratchFolder folder;
    writeFile(folder.path("scene.ray"), kScene);
    // Each picture is named after its background, so the third is "255,255,255.png".
    for (const char* background : {"transparent", "black", "255,255,255"}) {
        const RunResult run = runTrace({"scene.ray", "-o", std::string(background) + ".png", "--size", "64x48",
                                        "--samples", "4", "--background", background},
                                       folder.root());
        ASSERT_EQ(run.status, 0) << background << ": " << run.err;
    }
    PngImage clear, black, white;
    std::vector<unsigned char> alpha, none;
    ASSERT_TRUE(readPNG(folder.path("transparent.png"), clear, alpha));
    ASSERT_TRUE(readPNG(folder.path("black.png"), black, none));
    EXPECT_TRUE(none.empty()) << "a plain background has no alpha channel";
    ASSERT_TRUE(readPNG(folder.path("255,255,255.png"), white));
    ASSERT_EQ(alpha.size(), 64u * 48u);
    EXPECT_EQ((std::vector<unsigned char>(white.rgb.begin(), white.rgb.begin() + 3)),
              (std::vector<unsigned char>{255, 255, 255}));
    // Faults are counted and checked once after the loop, so a bad picture gives one number
    // instead of thousands of messages.
    size_t partial = 0, wrongAlpha = 0, wrongColour = 0;
    for (size_t i = 0; i < alpha.size(); ++i) {
        partial += alpha[i] > 0 && alpha[i] < 255;
        // The formula solved for alpha: 255 - (white - black). With three of four samples on a
        // shape, alpha is 191 and white exceeds black by 64, so 255 - 64 - 191 = 0. Rounding can
        // shift this by one. The bytes are promoted to int, so a negative difference does not
        // wrap.
        if (std::abs(255 - (white.rgb[i * 3] - black.rgb[i * 3]) - alpha[i]) > 1) ++wrongAlpha;
        // Over black, a pixel is its own colour times alpha: 200 with alpha 191 gives 149.8, to be
        // met by about 150. The margin of 2 is for colour and alpha having been rounded
        // separately.
        for (int c = 0; c < 3; ++c)
            if (std::abs(clear.rgb[i * 3 + c] * alpha[i] / 255.0 - black.rgb[i * 3 + c]) > 2.0) ++wrongColour;
    }
    EXPECT_EQ(alpha.front(), 0);
    EXPECT_GT(partial, 20u) << "the edges, where some of four samples meet the shapes";
    EXPECT_EQ(wrongAlpha, 0u);
    EXPECT_EQ(wrongColour, 0u);
}

TEST(TraceCommand, SceneErrorNamesFileLineAndColumnAndLeavesTheOldPicture) {
    ScratchFolder folder;
    // The third row lacks its ')'. Two whole rows after "transform(" end at column 30 and
    // "(0,0,1,0" at 38, so the comma at column 39 stands where the ')' belongs.
    writeFile(folder.path("bad.ray"), sceneHeader() + "transform((1,0,0,0),(0,1,0,0),(0,0,1,0,(0,0,0,1),\n");
    // Not a PNG at all, just bytes that can be recognised afterwards: a failed run must neither
    // replace nor empty the file.
    writeFile(folder.path("picture.png"), "an earlier picture");
    const RunResult run = runTrace({"bad.ray", "-o", "picture.png"}, folder.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "armaton-trace: bad.ray:7:39: expected ')' after the third row\n");
    EXPECT_EQ(readFile(folder.path("picture.png")), "an earlier picture");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"bad.ray", "picture.png"}));
}

TEST(TraceCommand, FilesThatCannotBeReadOrWrittenFailWithTheirName) {
    ScratchFolder folder;
    writeFile(folder.path("scene.ray"), kScene);
    RunResult run = runTrace({"missing.ray", "-o", "picture.png"}, folder.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "armaton-trace: missing.ray: cannot open: No such file or directory\n");
    // A folder with a scene's name can be opened but not read, so its message differs from the one
    // for a missing file.
    std::filesystem::create_directory(folder.path("folder.ray"));
    run = runTrace({"folder.ray", "-o", "picture.png"}, folder.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "armaton-trace: folder.ray: cannot read: Is a directory\n");
    run = runTrace({"scene.ray", "-o", "no-such-folder/picture.png"}, folder.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "armaton-trace: no-such-folder/picture.png: Error opening file. (cannot write in no-such-folder: "
                       "No such file or directory)\n");
    // The scene under a picture's name: refused by device and inode, as ffmpeg refuses it.
    std::filesystem::create_symlink("scene.ray", folder.path("same.png"));
    // The name ends in .png and differs from the scene's, so comparing names would let it through,
    // and writing through the link would destroy the scene. The status is 1, as for other failures
    // with files, not the 2 of a usage error.
    run = runTrace({"scene.ray", "-o", "same.png"}, folder.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "armaton-trace: same.png is the scene scene.ray itself: the picture needs another name\n");
    EXPECT_EQ(readFile(folder.path("scene.ray")), kScene);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"folder.ray", "same.png", "scene.ray"}));
}

struct UsageCase {
    std::vector<std::string> arguments;
    std::string reason;
};

TEST(TraceCommand, UsageErrorsExitWithTwoAndTheReason) {
    // Limits are tried just outside the range: 0 and 8193 for a side of 1 to 8192, 0 for samples
    // from 1. Options come both as "--size VALUE" and "--size=VALUE". The name "png" has the
    // letters but no dot, so it is refused.
    const std::vector<UsageCase> cases = {
        {{}, "no scene file given"},
        {{"scene.ray"}, "no picture given: -o PICTURE.png"},
        {{"scene.ray", "-o"}, "-o needs a value"},
        {{"scene.ray", "other.ray", "-o", "p.png"}, "one scene at a time: scene.ray and other.ray"},
        {{"scene.ray", "-o", "p.png", "--size", "0x10"}, "--size 0x10: each side must be 1 to 8192 pixels"},
        {{"scene.ray", "-o", "p.png", "--size=8193x10"}, "--size 8193x10: each side must be 1 to 8192 pixels"},
        {{"scene.ray", "-o", "p.png", "--size", "64"}, "--size wants WIDTHxHEIGHT, as 640x480, not '64'"},
        {{"scene.ray", "-o", "p.png", "--samples", "0"}, "--samples wants a whole number from 1 to 4096, not '0'"},
        {{"scene.ray", "-o", "p.png", "--samples", "-3"}, "--samples wants a whole number from 1 to 4096, not '-3'"},
        {{"scene.ray", "-o", "p.png", "--threads", "many"}, "--threads wants a whole number from 1 to 1024, not 'many'"},
        {{"scene.ray", "-o", "p.png", "--quiet=yes"}, "--quiet takes no value"},
        {{"scene.ray", "-o", "p.png", "--shadows"}, "unknown option '--shadows'"},
        {{"scene.ray", "-o", "t.jpg"}, "-o t.jpg: armaton-trace writes PNG pictures only, so the name must end in .png"},
        {{"scene.ray", "-o", "scene.ray"},
         "-o scene.ray: armaton-trace writes PNG pictures only, so the name must end in .png"},
        {{"scene.ray", "-o", "png"}, "-o png: armaton-trace writes PNG pictures only, so the name must end in .png"},
        {{"scene.ray", "-o", "p.png", "--background", "grey"},
         "--background wants transparent, black or R,G,B (each 0 to 255), not 'grey'"},
    };
    ScratchFolder folder;
    // The scene is there and valid, so only the arguments can be the cause of each failure.
    writeFile(folder.path("scene.ray"), kScene);
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.reason);
        const RunResult run = runTrace(c.arguments, folder.root());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "armaton-trace: " + c.reason + "\n" + traceUsageLine() + "\n");
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"scene.ray"}));
}

// A render of a few seconds on one thread shows its progress on a terminal; a short one, a
// quiet one and one whose stderr is a file show nothing. The long ones run side by side.
TEST(TraceCommand, ProgressOnATerminalOnlyForLongRenders) {
    ScratchFolder folder;
    writeFile(folder.path("sphere.ray"), sceneHeader() + "scale(1.2,1.2,1.2,sphere { " +
                                             materialText({1, 1, 0}, {1, 1, 0}) + " })\n");
    // 320 x 240 pixels with 400 samples each make about 30.7 million samples on one thread, enough
    // for the render to last until progress is shown.
    auto slow = [](const std::string& picture) {
        return std::vector<std::string>{"sphere.ray", "-o", picture, "--size", "320x240",
                                        "--samples", "400", "--threads", "1"};
    };
    std::vector<std::string> quiet = slow("quiet.png");
    quiet.push_back("--quiet");
    // The three runs use folder, slow and quiet by reference. These are declared earlier and so
    // destroyed later, and a future from std::async waits for its run when destroyed, so an early
    // return cannot leave a run without them.
    auto shown = std::async(std::launch::async, [&] { return runTraceOnTerminal(slow("shown.png"), folder.root()); });
    auto quieted = std::async(std::launch::async, [&] { return runTraceOnTerminal(quiet, folder.root()); });
    auto toFile = std::async(std::launch::async, [&] { return runTrace(slow("file.png"), folder.root()); });

    RunResult run = runTraceOnTerminal({"sphere.ray", "-o", "fast.png", "--size", "32x24"}, folder.root());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "") << "a short render";

    run = shown.get();
    EXPECT_EQ(run.status, 0);
    // rfind with position 0 looks only at the start, so this asks whether the output begins with
    // the progress text.
    EXPECT_EQ(run.out.rfind("\rtracing ", 0), 0u) << run.out;
    // Each report starts with \r to write over the one before, and \033[K clears what a longer one
    // left to the right.
    const std::string last = "\rtracing 100%, 0 s left\033[K\r\n";  // the terminal turns \n into \r\n
    // Without this, output shorter than last would make the unsigned subtraction below wrap round
    // and substr throw.
    ASSERT_GE(run.out.size(), last.size());
    EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);

    run = quieted.get();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "") << "--quiet";
    run = toFile.get();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "") << "stderr a file";
}

TEST(TraceCommand, HelpAndVersion) {
    ScratchFolder folder;
    RunResult run = runTrace({"--help"}, folder.root());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, traceHelpText());
    // The comparison above would pass with any wording, since both sides come from the same text;
    // this holds the help to naming the fixed level.
    EXPECT_NE(run.out.find("fixed level of 0.2"), std::string::npos);
    run = runTrace({"--version"}, folder.root());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("armaton-trace ") + ARMATON_VERSION + "\n");
}

}  // namespace
