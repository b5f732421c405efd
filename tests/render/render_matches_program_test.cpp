// The renderer's files against the windowed program's own commands in this process: Save
// Bitmap File's picture, the ray export and Save Position File, for the same pose.
#include "render/render_support.h"
#include "support/scratch_folder.h"

#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/user_interface.h"
#include "bee/bee_controls.h"
#include "draw/draw_state.h"
#include "draw/ray_file.h"
#include "files/commands/position_commands.h"
#include "files/commands/snapshot.h"
#include "view/armaton_view.h"

// Before the toolkit headers, whose X11 macros clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

struct PoseCase {
    const char* name;
    float camera[7];
    std::vector<double> controls;
    // The View menu's choices, and the options that ask for the same.
    Quality quality = MEDIUM;
    DrawMode mode = NORMAL;
    std::vector<std::string> options = {};
};

// googletest finds this overload by argument-dependent lookup, as it shares the struct's
// namespace, and prints the case's name where it would otherwise dump the struct's bytes.
void PrintTo(const PoseCase& pose, std::ostream* out) { *out << pose.name; }

// Each mood, with the camera turned, dollied, twisted and moved off the bee; then three of
// them again with other qualities and draw modes.
std::vector<PoseCase> poseCases() {
    // Fifteen values, one for each control index from 0 to 14. The named constants below replace
    // single entries, so they must stay inside that range.
    const std::vector<double> start{-55, 0, 35, 50, 35, 1, 0, 0, 15, 0, -35, -15, 35, 15, 0};
    std::vector<PoseCase> cases;
    const float cameras[4][7] = {
        {0.6f, 2.4f, -16.0f, 0.3f, 0.5f, -0.4f, 0.2f},
        {-0.4f, 3.9f, -24.5f, -0.2f, -1.0f, 0.3f, 0.0f},
        {1.1f, 0.7f, -14.0f, 0.0f, 0.0f, 1.5f, -0.8f},
        {0.2f, 5.5f, -19.0f, 1.2f, 0.7f, 0.0f, 0.4f},
    };
    const char* names[4] = {"neutral", "happy", "sad", "surprise"};
    for (int mood = 0; mood < 4; ++mood) {
        // The camera starts zeroed and is filled by the copy below, because an array member cannot
        // be initialised from a row of another array.
        PoseCase c{names[mood], {}, start};
        std::copy(cameras[mood], cameras[mood] + 7, c.camera);
        // Over moods 0 to 3 the body turns to -100, -70, -40 and -10 and the head to 20, 10, 0 and
        // -10, so no two moods share a pose.
        c.controls[BODY_ROTATE] = -100 + 30 * mood;
        c.controls[HEAD_ROTATE] = 20 - 10 * mood;
        c.controls[LEFT_WING] = 3.5;
        c.controls[RIGHT_WING] = -7;
        c.controls[STING_HORIZONTAL] = 6;
        c.controls[LOWER_BACK_LEFT_LEG] = -40;
        // The loop index is itself the mood's value, so the names and cameras above must stand in
        // the order of the mood constants.
        c.controls[MOOD] = mood;
        cases.push_back(c);
    }
    // The mood constants also index the list, which works because the loop pushed one case for
    // each mood in order. The three extra cases are copies, so inserting them later cannot disturb
    // them.
    PoseCase flat = cases[MOOD_SAD];
    flat.name = "sadHighFlat";
    flat.quality = HIGH;
    flat.mode = FLATSHADE;
    // These options must ask for the same quality and mode as the two fields above. The fields
    // drive only the windowed program, the options only the renderer. A case with no options
    // compares the renderer's own defaults with MEDIUM and NORMAL.
    flat.options = {"--quality", "high", "--mode", "flat"};
    PoseCase wires = cases[MOOD_SURPRISE];
    wires.name = "surprisePoorWireframe";
    wires.quality = POOR;
    wires.mode = WIREFRAME;
    wires.options = {"--quality", "poor", "--mode", "wireframe"};
    PoseCase low = cases[MOOD_HAPPY];
    low.name = "happyLow";
    low.quality = LOW;
    low.options = {"--quality", "low", "--mode", "normal"};
    cases.insert(cases.end(), {flat, wires, low});
    return cases;
}

// Compares a stem's three files on both sides. The ASSERT lines leave only this function, so a
// calling test goes on after a failure here.
void expectSameFiles(const ScratchFolder& scratch, const std::string& ours, const std::string& theirs) {
    const Picture picture = readPicture(scratch.path(ours + ".png"));
    const Picture snapshot = readPicture(scratch.path(theirs + ".bmp"));
    // readPicture gives an empty buffer on failure, so without this check two unreadable pictures
    // would count as equal.
    ASSERT_FALSE(snapshot.rgb.empty());
    EXPECT_EQ(picture.width, snapshot.width);
    EXPECT_EQ(picture.height, snapshot.height);
    // One index walks both buffers, so they must be equally long.
    if (picture.rgb.size() == snapshot.rgb.size()) {
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < picture.rgb.size(); i += 3) {
            if (std::equal(&picture.rgb[i], &picture.rgb[i] + 3, &snapshot.rgb[i])) continue;
            // Keeps the pixel's number, not its byte offset, and only for the first difference. In
            // a picture 120 wide, pixel 250 is reported as x 10, y 2 from the bottom.
            if (differing++ == 0) first = i / 3;
        }
        // With no difference, first is still 0 and these point at pixel 0, which exists because
        // the snapshot is not empty. Inside this block the two names hide the file stems.
        const unsigned char* ours = &picture.rgb[first * 3];
        const unsigned char* theirs = &snapshot.rgb[first * 3];
        EXPECT_EQ(differing, 0u) << "pixels differ, the first at x " << first % picture.width << ", y "
                                 << first / picture.width << " from the bottom: " << int(ours[0]) << ","
                                 << int(ours[1]) << "," << int(ours[2]) << " against " << int(theirs[0]) << ","
                                 << int(theirs[1]) << "," << int(theirs[2]);
    }
    const std::string ray = readFile(scratch.path(theirs + ".ray"));
    ASSERT_FALSE(ray.empty());
    EXPECT_EQ(readFile(scratch.path(ours + ".ray")), ray);
    const std::string pose = readFile(scratch.path(theirs + ".pos"));
    ASSERT_FALSE(pose.empty());
    EXPECT_EQ(readFile(scratch.path(ours + ".pos")), pose);
}

// The view must have been drawn in the wanted state before this call. If a save fails, the later
// ones are skipped and expectSameFiles then meets the gap.
void saveWithTheCommands(ArmatonUserInterface* ui, const ScratchFolder& scratch, const std::string& name) {
    ASSERT_EQ(saveSnapshot(scratch.path(name + ".bmp").c_str(), ui->modelWindow, ui->view), SaveResult::Saved);
    ASSERT_EQ(saveRayFile(scratch.path(name + ".ray").c_str(), ui->view), SaveResult::Saved);
    ASSERT_EQ(savePositionFile(scratch.path(name + ".pos").c_str(), *ui->view->camera), SaveResult::Saved);
}

// Relative names, which land in the scratch folder because the renderer is run there. One run
// writes all three.
const std::vector<std::string> kOutputs{"-o", "ours.png", "-o", "ours.ray", "-o", "ours.pos"};

}  // namespace

TEST(RenderMatchesProgram, DefaultFrameIsTheSnapshotTheRayExportAndTheSavedPose) {
    WindowedProgram program;
    ScratchFolder scratch;
    saveWithTheCommands(program.ui, scratch, "theirs");

    std::vector<std::string> args{"--textures", textureFolder()};
    args.insert(args.end(), kOutputs.begin(), kOutputs.end());
    const RunResult run = runRender(args, scratch.root());
    ASSERT_EQ(run.status, 0) << run.err;
    expectSameFiles(scratch, "ours", "theirs");
}

class RenderMatchesProgramPose : public ::testing::TestWithParam<PoseCase> {};

TEST_P(RenderMatchesProgramPose, OpenedPoseGivesTheSameThreeFiles) {
    const PoseCase& pose = GetParam();
    WindowedProgram program;
    ScratchFolder scratch;
    // Both programs read this one file, so the rounding to six decimals in poseText touches both
    // alike and cannot cause a difference.
    writeFile(scratch.path("pose.pos"), poseText(pose.camera, pose.controls));
    // The pose file holds only the camera and the controls, so quality and mode are set
    // separately: here for the window, by options for the renderer.
    setQuality(pose.quality);
    setDrawMode(pose.mode);
    ASSERT_TRUE(openPositionFile(scratch.path("pose.pos").c_str(), program.ui->view));
    // Carries out the redraws still pending, so the commands below do not work from the view as it
    // was before the pose was opened.
    Fl::flush();
    saveWithTheCommands(program.ui, scratch, "theirs");

    std::vector<std::string> args{"--textures", textureFolder(), "--pose", "pose.pos"};
    args.insert(args.end(), pose.options.begin(), pose.options.end());
    args.insert(args.end(), kOutputs.begin(), kOutputs.end());
    const RunResult run = runRender(args, scratch.root());
    ASSERT_EQ(run.status, 0) << run.err;
    expectSameFiles(scratch, "ours", "theirs");
}

// googletest takes only letters, digits and underscores in these names and wants each one unique,
// so a new case needs a name such as sadHighFlat.
INSTANTIATE_TEST_SUITE_P(EachMoodAndView, RenderMatchesProgramPose, ::testing::ValuesIn(poseCases()),
                         [](const ::testing::TestParamInfo<PoseCase>& info) { return std::string(info.param.name); });

// --size stands for the Bee window made that size: the same picture as its snapshot.
TEST(RenderMatchesProgram, OtherSizeIsTheResizedWindowsSnapshot) {
    WindowedProgram program;
    program.ui->modelWindow->size(517, 389);
    // The new size reaches the view through window events, so the loop is turned for up to about
    // two seconds. It watches only the width; the checks below cover a timeout and the height.
    for (int i = 0; i < 200 && program.ui->view->w() != 517; ++i) Fl::wait(0.01);
    Fl::flush();
    ASSERT_EQ(program.ui->view->w(), 517);
    ASSERT_EQ(program.ui->view->h(), 389);
    ScratchFolder scratch;
    saveWithTheCommands(program.ui, scratch, "theirs");

    std::vector<std::string> args{"--textures", textureFolder(), "--size", "517x389"};
    args.insert(args.end(), kOutputs.begin(), kOutputs.end());
    const RunResult run = runRender(args, scratch.root());
    ASSERT_EQ(run.status, 0) << run.err;
    expectSameFiles(scratch, "ours", "theirs");
}

// Frame k of --animate is the windowed program's k-th draw after Animate > Enable, its first
// draw (when the windows were shown) made before it: picture and pose.
TEST(RenderMatchesProgram, AnimatedFrameIsTheProgramsDrawOfThatNumber) {
    WindowedProgram program;
    ScratchFolder scratch;
    // Set only after the constructor has drawn the view, so that first draw is not counted as an
    // animated one.
    ArmatonApplication::Instance()->animating = true;
    // Counts the animated draws made so far. It is never reset, so the frames listed below must
    // rise.
    int drawn = 0;
    for (const int frame : {1, 40, 150, 200}) {
        // Stops one draw short, because saving the snapshot makes the wanted draw itself. For
        // frame 40, one draw is already counted from frame 1, 38 more are made here, and the
        // snapshot is the fortieth.
        for (; drawn < frame - 1; ++drawn) {
            // FLTK makes the context current before it calls draw itself; a direct call has to do
            // so first.
            program.ui->view->make_current();
            program.ui->view->draw();
        }
        const std::string theirs = "theirs_" + std::to_string(frame);
        ASSERT_EQ(saveSnapshot(scratch.path(theirs + ".bmp").c_str(), program.ui->modelWindow, program.ui->view),
                  SaveResult::Saved);
        ++drawn;
        // No draw comes between the snapshot and this save, so the file holds the pose of the
        // frame just pictured.
        ASSERT_EQ(savePositionFile(scratch.path(theirs + ".pos").c_str(), *program.ui->view->camera),
                  SaveResult::Saved);

        // Each run is a new process asked for a single frame, so it has to arrive at frame 200
        // without having been asked for those before it.
        const RunResult run = runRender({"--textures", textureFolder(), "--animate", "--frames", std::to_string(frame),
                                         "-o", "ours_###.png", "-o", "ours_###.pos"},
                                        scratch.root());
        ASSERT_EQ(run.status, 0) << run.err;
        char ours[16];
        // The renderer pads the number to the width of the '#' run, giving ours_040 for frame 40,
        // while the program's own file is theirs_40.
        std::snprintf(ours, sizeof ours, "ours_%03d", frame);
        EXPECT_TRUE(readPicture(scratch.path(std::string(ours) + ".png")).rgb ==
                    readPicture(scratch.path(theirs + ".bmp")).rgb)
            << "frame " << frame;
        EXPECT_EQ(readFile(scratch.path(std::string(ours) + ".pos")), readFile(scratch.path(theirs + ".pos")))
            << "frame " << frame;
    }
}
