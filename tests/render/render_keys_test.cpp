// armaton-render --keys and --turntable through the real command line: frame k against the
// windowed program's picture with its frame slider at k, a frame's pose file drawing that
// frame again, split ranges, one turn in eight frames, and what is refused.
#include "render/render_support.h"
#include "support/scratch_folder.h"

#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/timeline.h"
#include "app/user_interface.h"
#include "bee/bee_controls.h"
#include "files/commands/position_commands.h"
#include "files/commands/snapshot.h"
#include "view/armaton_view.h"

// Before the toolkit headers, whose X11 macros clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// Every channel keyed somewhere, the modes mixed, the mood changed (sad from frame 30), and
// the camera flown round and in.
const char* const kWave =
    "armaton-animation 1\n"
    "fps 25\n"
    "key 1 smooth\n"
    "camera 0.2 3.141593 -20 0 0 0 0\n"
    "0 -55\n1 0\n2 35\n3 50\n4 35\n5 1\n6 0\n7 0\n8 15\n9 0\n10 -35\n11 -15\n12 35\n13 15\n14 0\n"
    "key 12 linear\n"
    "0 -10\n6 8\n8 40\n"
    "key 30 smooth\n"
    "camera 0.5 4.2 -16 0.1 0.5 0.2 0\n"
    "1 25\n14 2\n"
    "key 45 hold\n"
    "0 60\n10 10\n"
    "key 60 smooth\n"
    "camera 0.1 5.5 -22 0 0 0.4 0\n"
    "0 0\n14 0\n";

std::string name(const char* stem, long frame) {
    char text[32];
    std::snprintf(text, sizeof text, "%s_%02ld", stem, frame);
    return text;
}

// The windowed program as it starts, with the keys opened.
class KeyedProgram : public WindowedProgram {
public:
    explicit KeyedProgram(const std::string& keysPath) {
        std::string error;
        EXPECT_TRUE(keyTimeline(ui).openFile(keysPath, error)) << error;
    }
    // The frame slider moved to the frame, then Save Bitmap File and Save Position File.
    void saveAt(long frame, const ScratchFolder& scratch, const std::string& stem) {
        keyTimeline(ui).goToFrame(frame);
        Fl::flush();
        ASSERT_EQ(saveSnapshot(scratch.path(stem + ".bmp").c_str(), ui->modelWindow, ui->view), SaveResult::Saved);
        ASSERT_EQ(savePositionFile(scratch.path(stem + ".pos").c_str(), *ui->view->camera), SaveResult::Saved);
    }
};

std::vector<float> cameraOf(const std::string& poseFile) {
    std::istringstream in(poseFile);
    std::vector<float> numbers(7);
    for (float& number : numbers) in >> number;
    return numbers;
}

TEST(RenderKeys, FrameKIsTheProgramsPictureWithItsFrameSliderAtK) {
    ScratchFolder scratch;
    writeFile(scratch.path("wave.anim"), kWave);
    KeyedProgram program(scratch.path("wave.anim"));
    const std::vector<long> frames{1, 7, 12, 29, 33, 45, 52, 60, 75};
    // The program moves from frame to frame in another order than the renderer's.
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) program.saveAt(*frame, scratch, name("theirs", *frame));

    const RunResult run = runRender({"--textures", textureFolder(), "--keys", "wave.anim", "--frames",
                                     "1,7,12,29,33,45,52,60,75", "-o", "ours_##.png", "-o", "ours_##.pos"},
                                    scratch.root());
    ASSERT_EQ(run.status, 0) << run.err;
    for (long frame : frames) {
        const Picture ours = readPicture(scratch.path(name("ours", frame) + ".png"));
        ASSERT_FALSE(ours.rgb.empty()) << "frame " << frame;
        EXPECT_TRUE(ours.rgb == readPicture(scratch.path(name("theirs", frame) + ".bmp")).rgb) << "frame " << frame;
        EXPECT_EQ(readFile(scratch.path(name("ours", frame) + ".pos")), readFile(scratch.path(name("theirs", frame) + ".pos")))
            << "frame " << frame;
    }
    // Different frames really are different pictures.
    EXPECT_FALSE(readPicture(scratch.path("ours_29.png")).rgb == readPicture(scratch.path("ours_33.png")).rgb);
}

TEST(RenderKeys, AFramesPoseFileDrawsThatFrameAgain) {
    ScratchFolder scratch;
    writeFile(scratch.path("wave.anim"), kWave);
    RunResult run = runRender({"--textures", textureFolder(), "--keys", "wave.anim", "-o", "k_##.png", "-o", "k_##.pos"},
                              scratch.root());
    ASSERT_EQ(run.status, 0) << run.err;
    // Frames 1 to the last key, by default.
    EXPECT_TRUE(fileExists(scratch.path("k_60.png")));
    EXPECT_FALSE(fileExists(scratch.path("k_61.png")));
    for (long frame : {5L, 21L, 33L, 50L}) {
        run = runRender({"--textures", textureFolder(), "--pose", name("k", frame) + ".pos", "-o", "again.png"},
                        scratch.root());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(readPicture(scratch.path("again.png")).rgb == readPicture(scratch.path(name("k", frame) + ".png")).rgb)
            << "frame " << frame;
    }
}

TEST(RenderKeys, SplitRangesGiveTheSameBytes) {
    ScratchFolder scratch;
    writeFile(scratch.path("wave.anim"), kWave);
    const std::vector<std::string> base{"--textures", textureFolder(), "--keys", "wave.anim"};
    auto render = [&](const std::string& frames, const std::string& stem) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"--frames", frames, "-o", stem + "_##.png", "-o", stem + "_##.pos"});
        const RunResult run = runRender(args, scratch.root());
        EXPECT_EQ(run.status, 0) << run.err;
    };
    render("1-70", "whole");
    render("41-70", "part");
    render("1-40", "part");
    render("66", "alone");
    for (long frame = 1; frame <= 70; ++frame) {
        for (const char* kind : {".png", ".pos"}) {
            const std::string whole = readFile(scratch.path(name("whole", frame) + kind));
            ASSERT_FALSE(whole.empty()) << frame;
            EXPECT_EQ(readFile(scratch.path(name("part", frame) + kind)), whole) << "frame " << frame << kind;
        }
    }
    EXPECT_EQ(readFile(scratch.path("alone_66.png")), readFile(scratch.path("whole_66.png")));
}

// A wing beat that loops: its last key repeats its first, so one period (frames 1 to 8) is the
// film, and every later frame is a frame of that period again, byte for byte.
TEST(RenderKeys, ACycledFilesFramesRepeatTheFirstPeriodAndItsDefaultIsOnePeriod) {
    ScratchFolder scratch;
    writeFile(scratch.path("beat.anim"),
              "armaton-animation 1\nfps 24\ncycle\nkey 1 smooth\n8 -20\n9 -20\nkey 5 ease\n8 50\n9 50\n"
              "key 9 smooth\n8 -20\n9 -20\n");
    RunResult run = runRender({"--textures", textureFolder(), "--size", "64x56", "--keys", "beat.anim", "-o", "d_##.pos"},
                              scratch.root());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fileExists(scratch.path("d_01.pos")));
    EXPECT_TRUE(fileExists(scratch.path("d_08.pos")));
    EXPECT_FALSE(fileExists(scratch.path("d_09.pos"))) << "frame 9 is frame 1 again";

    run = runRender({"--textures", textureFolder(), "--size", "64x56", "--keys", "beat.anim", "--frames", "1-8,17-24,8003",
                     "-o", "c_####.png", "-o", "c_####.pos"},
                    scratch.root());
    ASSERT_EQ(run.status, 0) << run.err;
    char first[32], later[32];
    for (long frame = 1; frame <= 8; ++frame) {
        std::snprintf(first, sizeof first, "c_%04ld", frame);
        std::snprintf(later, sizeof later, "c_%04ld", frame + 16);
        for (const char* kind : {".png", ".pos"}) {
            const std::string once = readFile(scratch.path(std::string(first) + kind));
            ASSERT_FALSE(once.empty()) << first << kind;
            EXPECT_EQ(readFile(scratch.path(std::string(later) + kind)), once) << later << kind;
        }
    }
    EXPECT_EQ(readFile(scratch.path("c_8003.pos")), readFile(scratch.path("c_0003.pos")));
    EXPECT_NE(readFile(scratch.path("c_0003.pos")), readFile(scratch.path("c_0005.pos")));
}

TEST(RenderKeys, TurntableOfEightFramesIsOneTurnOfTheAzimuth) {
    ScratchFolder scratch;
    const float start[7] = {0.4f, 1.0f, -18.0f, 0.2f, 0.5f, 0.3f, -0.1f};
    const std::vector<double> controls{-30, 10, 35, 50, 35, 1, 0, 0, 15, 0, -35, -15, 35, 15, 0};
    writeFile(scratch.path("start.pos"), poseText(start, controls));
    const RunResult run = runRender({"--textures", textureFolder(), "--pose", "start.pos", "--turntable", "8", "-o",
                                     "turn_#.pos", "-o", "turn_#.png"},
                                    scratch.root());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fileExists(scratch.path("turn_9.pos")));
    for (int k = 1; k <= 8; ++k) {
        const std::string pose = readFile(scratch.path("turn_" + std::to_string(k) + ".pos"));
        const std::vector<float> camera = cameraOf(pose);
        ASSERT_EQ(camera.size(), 7u);
        EXPECT_NEAR(camera[1], 1.0 + 2 * M_PI * (k - 1) / 8, 2e-6) << "frame " << k;
        for (int i : {0, 2, 3, 4, 5, 6}) EXPECT_FLOAT_EQ(camera[i], start[i]) << "frame " << k << ", number " << i;
        // The pose itself stays.
        EXPECT_EQ(pose.substr(pose.find('\n')), poseText(start, controls).substr(poseText(start, controls).find('\n')));
    }
    EXPECT_FALSE(readPicture(scratch.path("turn_1.png")).rgb == readPicture(scratch.path("turn_5.png")).rgb);
}

// What --keys and --turntable refuse is in the renderer's bad-input table; one more needs an
// animation of its own: the keys' own frames reach past a pattern that holds one frame.
TEST(RenderKeys, TheKeysFramesMustFitThePatterns) {
    ScratchFolder scratch;
    writeFile(scratch.path("wave.anim"), kWave);
    const RunResult run = runRender({"--textures", textureFolder(), "--keys", "wave.anim", "-o", "one.png"}, scratch.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "armaton-render: -o one.png: a range of frames needs a '#' run for the frame number\n");
    EXPECT_FALSE(fileExists(scratch.path("one.png")));
}

// A keys file with no line end after its first line (2 GB of zeros, a hole on disk) is
// refused at its second line within a memory limit far below its size: the reader holds one
// capped line, never the file.
TEST(RenderKeys, AnEndlessLineIsRefusedWithinAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any memory limit leaves";
#endif
    ScratchFolder scratch;
    writeFile(scratch.path("endless.anim"), "armaton-animation 1\n");
    ASSERT_EQ(truncate(scratch.path("endless.anim").c_str(), 2L << 30), 0);
    const RunResult run = runShell("ulimit -v 600000; exec " + renderProgram() + " --textures " + textureFolder() +
                                       " --keys endless.anim -o k_#.png",
                                   scratch.root());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "armaton-render: endless.anim:2: a line longer than 65536 bytes, the longest this reader takes\n");
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"endless.anim"});
}

}  // namespace
