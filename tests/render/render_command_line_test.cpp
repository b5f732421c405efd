// armaton-render through its real command line, with no display.
#include "render/render_support.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Counts line ends, so a last line without one is not counted; a message of one whole line gives
// 1.
size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The target folder may exist already, but a file of the same name in it makes copy_file throw,
// which fails the test. Leaving a name out of the list is how a test gets a folder with a texture
// missing.
void copyTextures(const std::string& to, const std::vector<std::string>& names) {
    fs::create_directories(to);
    for (const std::string& name : names) fs::copy_file(textureFolder() + "/" + name, to + "/" + name);
}

const std::vector<std::string> kAllTextures{"bee.bmp", "eye.bmp", "happy.bmp", "sad.bmp", "surprise.bmp"};

// One refused command line. The arguments follow a valid --textures; says is a part of the error
// output, not the whole of it; environment holds extra NAME=value settings and is empty for the
// cases that leave it out.
struct BadInput {
    const char* name;
    std::vector<std::string> arguments;
    // 2 for a usage error, 1 for a failure that depends on files or on the machine.
    int status;
    const char* says;
    std::vector<std::string> environment = {};
};

// Lets gtest show a failing case by its name instead of as the raw bytes of the struct.
void PrintTo(const BadInput& bad, std::ostream* out) { *out << bad.name; }

class RenderBadInput : public ::testing::TestWithParam<BadInput> {};

}  // namespace

// Each is refused with one clear line (and the usage line for a usage error), and leaves no
// file behind, not even a temporary.
TEST_P(RenderBadInput, IsRefusedWithOneLineAndLeavesNoFile) {
    const BadInput& bad = GetParam();
    ScratchFolder scratch;
    // Every case gets the same folder, so the arguments in the table can count on these names:
    // out, folder.pos, pipe.pos and words.pos.
    fs::create_directory(scratch.path("out"));
    fs::create_directory(scratch.path("folder.pos"));
    // Nothing ever writes to this pipe, so a plain blocking open for reading would wait for ever;
    // the program has to notice what kind of file it is first.
    ASSERT_EQ(mkfifo(scratch.path("pipe.pos").c_str(), 0600), 0);
    // One file for several refusals: it lacks the camera's numbers as a pose, lacks the first line
    // of an animation as keys, and is the existing file that -n must not replace.
    writeFile(scratch.path("words.pos"), "camera at the top left\n");
    // Taken after the fixtures are made, so that any difference later is the program's doing.
    const std::vector<std::string> before = scratch.entries();

    // A case may give --textures again: MissingTextureFolder expects its own later folder,
    // nowhere, to be the one complained of.
    std::vector<std::string> args{"--textures", textureFolder()};
    args.insert(args.end(), bad.arguments.begin(), bad.arguments.end());
    const RunResult run = runRender(args, scratch.root(), bad.environment);

    EXPECT_EQ(run.status, bad.status) << run.err;
    EXPECT_NE(run.err.find(bad.says), std::string::npos) << run.err;
    const bool usage = run.err.find("usage: armaton-render") != std::string::npos;
    // The usage line has to be there for status 2 and has to be absent for any other, so this
    // checks both directions at once.
    EXPECT_EQ(usage, bad.status == 2) << run.err;
    // Status 2 brings the usage text as well, so only a status of 1 is held to a single line.
    if (bad.status == 1) {
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
    }
    // This covers the scratch folder itself; the next check looks inside out, where many of the
    // cases aim their files.
    EXPECT_EQ(scratch.entries(), before);
    EXPECT_TRUE(fs::is_empty(scratch.path("out")));
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters
// and digits. Cases with status 2 can be judged from the command line alone; those with status 1
// need a look at a file, a folder or the drawing library. Some sit just past a limit: frame 200
// has three digits and "##" holds two, frames 5-9 pass the 8 of the turntable, and in 0,256,0 only
// the middle number exceeds 255. In BeyondWhatGlDraws the environment lowers the limit to 300, so
// a width of 400 fails though the height of 100 would fit.
INSTANTIATE_TEST_SUITE_P(
    Table, RenderBadInput,
    ::testing::Values(
        BadInput{"MissingPose", {"--pose", "missing.pos", "-o", "out/a.png"}, 1,
                 "couldn't read position file missing.pos: No such file or directory"},
        BadInput{"PoseThatIsAFolder", {"--pose", "folder.pos", "-o", "out/a.png"}, 1,
                 "couldn't read position file folder.pos: Is a directory"},
        BadInput{"PoseThatIsAPipe", {"--pose", "pipe.pos", "-o", "out/a.png"}, 1,
                 "couldn't read position file pipe.pos: not a regular file"},
        BadInput{"PoseThatIsNoPose", {"--pose", "words.pos", "-o", "out/a.png"}, 1,
                 "couldn't read position file words.pos: it does not begin with the camera's seven numbers"},
        BadInput{"MissingTextureFolder", {"--textures", "nowhere", "-o", "out/a.png"}, 1,
                 "texture folder nowhere: No such file or directory"},
        BadInput{"ZeroWidth", {"--size", "0x10", "-o", "out/a.png"}, 2, "--size 0x10: each side must be 1 to"},
        BadInput{"HugeSize", {"--size", "100000x100000", "-o", "out/a.png"}, 2,
                 "--size 100000x100000: each side must be 1 to"},
        BadInput{"BackwardsRange", {"--animate", "--frames", "5-2", "-o", "out/a_#.png"}, 2,
                 "--frames 5-2: the first frame comes after the last"},
        BadInput{"RangeWithoutFrameNumber", {"--animate", "--frames", "1-3", "-o", "out/a.png"}, 2,
                 "-o out/a.png: a range of frames needs a '#' run"},
        BadInput{"MissingOutputFolder", {"-o", "out/missing/a.png"}, 1,
                 "cannot write out/missing/a.png: the folder out/missing does not exist"},
        BadInput{"FrameNumberInTheFolder", {"-o", "out_#/a.png"}, 2,
                 "-o out_#/a.png: the frame number ('#') belongs in the file name"},
        BadInput{"TwoFrameNumbers", {"-o", "out/a_##_#.png"}, 2, "only one run of '#'"},
        BadInput{"UnknownExtension", {"-o", "out/a.jpg"}, 2, "-o out/a.jpg: the extension must be"},
        BadInput{"UnknownOption", {"--fast", "-o", "out/a.png"}, 2, "unknown option '--fast'"},
        BadInput{"ShortFrameNumber", {"--animate", "--frames", "1-200", "-o", "out/a_##.png"}, 2,
                 "-o out/a_##.png: frame 200 needs a run of 3 '#', so the files sort in frame order"},
        BadInput{"ZeroStep", {"--animate", "--frames", "1-100x0", "-o", "out/a_###.png"}, 2,
                 "--frames 1-100x0: a step must be 1 or more"},
        BadInput{"EmptyListItem", {"--animate", "--frames", "1,,5", "-o", "out/a_#.png"}, 2,
                 "--frames 1,,5: an empty item in the list"},
        BadInput{"ListOutOfOrder", {"--animate", "--frames", "9-12,5", "-o", "out/a_##.png"}, 2,
                 "--frames 9-12,5: each item must begin after the one before it ends"},
        BadInput{"NoOverwriteWithAnExistingFile", {"-n", "-o", "words.pos"}, 1,
                 "words.pos exists; with -n no file is replaced, so nothing was drawn"},
        BadInput{"OverwriteAndNot", {"-y", "--no-overwrite", "-o", "out/a.png"}, 2, "-y and --no-overwrite contradict"},
        BadInput{"ResumeAFilm", {"--animate", "--frames", "1-3", "--skip-existing", "-o", "out/a.mp4"}, 2,
                 "-o out/a.mp4: it holds the whole run, which --skip-existing cannot resume"},
        BadInput{"UnclaimWithoutClaim", {"--unclaim-stale", "-o", "out/a.png"}, 2, "--unclaim-stale goes with --claim"},
        BadInput{"NoPlaceForTheFile", {"-o", "/proc/a.png"}, 1,
                 "cannot save /proc/a.png: Error opening file. (No such file or directory)"},
        BadInput{"NoOutput", {"--size", "20x20"}, 2, "give at least one -o"},
        BadInput{"FramesWithoutAnimate", {"--frames", "1-3", "-o", "out/a_#.png"}, 2, "--frames needs --animate"},
        BadInput{"KeysWithAnimate", {"--keys", "words.pos", "--animate", "-o", "out/a.png"}, 2,
                 "--animate, --keys, --turntable and --random-poses each pose the frames: give one of them"},
        BadInput{"TurntableWithKeys", {"--turntable", "8", "--keys", "words.pos", "-o", "out/a_#.png"}, 2,
                 "--animate, --keys, --turntable and --random-poses each pose the frames"},
        BadInput{"NoTurntableFrames", {"--turntable", "0", "-o", "out/a_#.png"}, 2,
                 "--turntable wants a number of frames from 1 to 100000, not '0'"},
        BadInput{"TurntableFramesBeyondTheTurn", {"--turntable", "8", "--frames", "5-9", "-o", "out/a_#.png"}, 2,
                 "--frames reaches frame 9, beyond the 8 frames of --turntable"},
        BadInput{"KeysNotAnAnimation", {"--keys", "words.pos", "-o", "out/a.png"}, 1,
                 "armaton-render: words.pos:1: expected \"armaton-animation 1\" as the first line"},
        BadInput{"MissingKeys", {"--keys", "missing.anim", "-o", "out/a.png"}, 1,
                 "armaton-render: missing.anim: No such file or directory"},
        BadInput{"KeysFromAFolder", {"--keys", "folder.pos", "-o", "out/a.png"}, 1, "folder.pos: Is a directory"},
        BadInput{"KeysFromAPipe", {"--keys", "pipe.pos", "-o", "out/a.png"}, 1, "pipe.pos: not a regular file"},
        BadInput{"NoEgl", {"-o", "out/a.png"}, 1, "cannot draw offscreen:",
                 {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl.json"}},
        BadInput{"CrfOutOfRange", {"--crf", "99", "-o", "out/a.mp4"}, 2, "--crf wants a quality from 0 (best) to 51"},
        BadInput{"NoFrameRate", {"--fps", "0", "-o", "out/a.mp4"}, 2, "--fps wants frames a second from 1 to 240"},
        BadInput{"NoJobs", {"--jobs-hint", "0", "-o", "out/a.png"}, 2, "--jobs-hint wants a number of jobs from 1 to 4096"},
        BadInput{"FilmWithFrameNumber", {"-o", "out/a_##.mp4"}, 2, "-o out/a_##.mp4: a film holds every frame"},
        BadInput{"TransparentMp4", {"--background", "transparent", "-o", "out/a.mp4"}, 2,
                 "-o out/a.mp4: this format has no alpha channel"},
        BadInput{"TransparentBmp", {"--background", "transparent", "-o", "out/a.png", "-o", "out/a.bmp"}, 2,
                 "-o out/a.bmp: this format has no alpha channel"},
        BadInput{"BackgroundOutOfRange", {"--background", "0,256,0", "-o", "out/a.png"}, 2,
                 "--background wants transparent, black or R,G,B (each 0 to 255), not '0,256,0'"},
        BadInput{"SamplesNotAPowerOfTwo", {"--samples", "3", "-o", "out/a.png"}, 2, "--samples wants 1, 2, 4, 8 or 16"},
        BadInput{"FilmIntoMissingFolder", {"-o", "out/missing/a.webm"}, 1,
                 "cannot write out/missing/a.webm: the folder out/missing does not exist"},
        BadInput{"BeyondWhatGlDraws", {"--size", "400x100", "-o", "out/a.png", "-o", "out/a.gif"}, 1,
                 "cannot draw offscreen: OpenGL draws at most 300 pixels a side here, so not 400x100",
                 {"ARMATON_TEST_GL_MAX_SIDE=300"}}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(RenderCommandLine, HelpAndVersionSayWhatTheProgramIs) {
    ScratchFolder scratch;
    const RunResult help = runRender({"--help"}, scratch.root());
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the start, so this asks that the help
    // begin with the usage line.
    EXPECT_EQ(help.out.rfind("usage: armaton-render", 0), 0u) << help.out;
    // A sample from the help's different subjects; a reworded help must keep these parts or change
    // this list.
    for (const char* part : {"--frames LIST", "bee_####.png", "share/armaton", "parallel -j4", "--sshlogin",
                             "written in place", "interrupted after frame N", "--skip-existing", "sbatch"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const RunResult version = runRender({"--version"}, scratch.root());
    EXPECT_EQ(version.status, 0);
    // ARMATON_VERSION must be a string literal, since it is joined to its neighbours at compile
    // time. The comparison is with the whole output, line end included.
    EXPECT_EQ(version.out, "armaton-render " ARMATON_VERSION "\n");
    // Neither run was given textures or an output, and neither may leave a file.
    EXPECT_TRUE(scratch.entries().empty());
}

// The run of '#' becomes the frame number, padded to its length; everything else in the
// pattern, format directives included, is taken literally.
TEST(RenderCommandLine, PatternsNameEveryFrameAndAreNeverAFormat) {
    ScratchFolder scratch;
    // Frames 9 and 10 differ in length, which brings out the padding: "##" gives 09 and 10, "###"
    // gives 009 and 010. Had the pattern served as a printf format, %s and %n would have read
    // arguments that are not there.
    const RunResult run = runRender({"--textures", textureFolder(), "--size", "40x30", "--animate", "--frames",
                                     "9-10", "-o", "a_##.pos", "-o", "b%s%n_###.bmp"},
                                    scratch.root());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(scratch.entries(),
              (std::vector<std::string>{"a_09.pos", "a_10.pos", "b%s%n_009.bmp", "b%s%n_010.bmp"}));
    // Reading the file back shows that the odd name holds a real picture of the size asked for.
    EXPECT_EQ(readPicture(scratch.path("b%s%n_010.bmp")).width, 40);
    // Different contents show that the number in the name follows the pose, and that one frame was
    // not saved twice.
    EXPECT_NE(readFile(scratch.path("a_09.pos")), readFile(scratch.path("a_10.pos")));
}

// A position file has no size, so --size with poses alone is said to change nothing, once a
// run and not with --quiet; beside a picture it is no news.
TEST(RenderCommandLine, SizeWithOnlyPosesIsSaidOnce) {
    // Compared with the whole error output below, so a second warning or any other message fails
    // the test too.
    const std::string warning =
        "armaton-render: --size changes nothing here: a position file holds the pose and the camera, not a picture\n";
    // The first case writes six files, three frames of two outputs, and still warns once. The
    // others stay silent for one reason each: --quiet, a picture that uses the size, and no --size
    // at all.
    const struct {
        std::vector<std::string> args;
        std::string err;
        // The pose file looked for at the end; in the first case it is the last frame of the
        // second output, so the warning did not cut the run short.
        const char* lastPose;
    } cases[] = {
        {{"--size", "40x30", "--animate", "--frames", "1-3", "-o", "a_#.pos", "-o", "b_#.pos"}, warning, "b_3.pos"},
        {{"--size", "40x30", "-o", "a.pos", "--quiet"}, "", "a.pos"},
        {{"--size", "40x30", "-o", "a.pos", "-o", "a.bmp"}, "", "a.pos"},
        {{"-o", "a.pos"}, "", "a.pos"},
    };
    for (const auto& c : cases) {
        ScratchFolder scratch;
        std::vector<std::string> args = {"--textures", textureFolder()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = runRender(args, scratch.root());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.err) << args.back();
        EXPECT_TRUE(fileExists(scratch.path(c.lastPose))) << c.lastPose;
    }
}

// As in the windowed program, loading stops at the first texture that cannot be read and the
// bee is drawn without it; here one line names the file, and the render goes on.
TEST(RenderCommandLine, UnreadableTextureIsNamedAndTheRenderGoesOn) {
    ScratchFolder scratch;
    // Leaves out eye.bmp only. The textures after it are there, yet the message expected below
    // says that they go unused as well.
    copyTextures(scratch.path("textures"), {"bee.bmp", "happy.bmp", "sad.bmp", "surprise.bmp"});
    // The folder is given relative to the run's own folder, and the message repeats it in that
    // form: textures/eye.bmp.
    const RunResult run = runRender({"--textures", "textures", "-o", "bee.png"}, scratch.root());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "armaton-render: Can't load bitmap file textures/eye.bmp: No such file or directory; "
                       "it and the textures after it are not used\n");
    // The same bee with every texture, to compare with the first picture.
    const RunResult whole = runRender({"--textures", textureFolder(), "-o", "whole.png"}, scratch.root());
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Picture partly = readPicture(scratch.path("bee.png"));
    // No --size was given, so 340 is the width the program takes by itself.
    EXPECT_EQ(partly.width, 340);
    // The pictures must differ: equal ones would mean that the missing texture made no difference
    // to the drawing and that the test showed nothing.
    EXPECT_FALSE(partly.rgb == readPicture(scratch.path("whole.png")).rgb);
}

// Without --textures, a folder with none of the textures falls back to the ones installed in
// share/armaton beside the program's own folder, wherever the prefix was moved to.
TEST(RenderCommandLine, FindsTheInstalledTexturesFromItsOwnFolder) {
    ScratchFolder scratch;
    fs::create_directories(scratch.path("prefix/bin"));
    fs::create_directory(scratch.path("work"));
    const std::string program = scratch.path("prefix/bin/armaton-render");
    // The copy runs from a prefix that did not exist until now, so a path fixed when the program
    // was built could not lead it to the textures put there later.
    fs::copy_file(renderProgram(), program);

    // Run before the prefix has any textures, to get the untextured picture. The work folder is
    // empty too, and the complaint names plain bee.bmp with no folder before it.
    const RunResult bare = runRender({"-o", "bare.png"}, scratch.path("work"), {}, program);
    EXPECT_EQ(bare.status, 0);
    EXPECT_NE(bare.err.find("Can't load bitmap file bee.bmp"), std::string::npos) << bare.err;

    // The place is found from the program's folder: prefix/bin leads to prefix/share/armaton.
    // Nothing else changes between the two runs, so these files alone account for the silent
    // second one.
    copyTextures(scratch.path("prefix/share/armaton"), kAllTextures);
    const RunResult installed = runRender({"-o", "installed.png"}, scratch.path("work"), {}, program);
    EXPECT_EQ(installed.status, 0);
    EXPECT_EQ(installed.err, "");
    const RunResult given = runRender({"--textures", textureFolder(), "-o", "given.png"}, scratch.path("work"));
    ASSERT_EQ(given.status, 0);
    // The installed textures must give the same pixels as the ones named by option. The check
    // after it keeps this one meaningful, since the bare picture differs from both.
    EXPECT_TRUE(readPicture(scratch.path("work/installed.png")).rgb == readPicture(scratch.path("work/given.png")).rgb);
    EXPECT_FALSE(readPicture(scratch.path("work/bare.png")).rgb == readPicture(scratch.path("work/given.png")).rgb);
}

// One line updated in place on a terminal (script gives the program one), nothing otherwise.
TEST(RenderCommandLine, ShowsProgressOnlyOnATerminal) {
    ScratchFolder scratch;
    // The '#' run needs no quotes, as the shell begins a comment only at a '#' that starts a word.
    const std::string render = renderProgram() + " --textures " + textureFolder() +
                               " --size 64x48 --animate --frames 1-40 -o bee_##.png";
    // The time includes starting script and the program, so the limit on updates worked out from
    // it errs on the generous side.
    const auto start = std::chrono::steady_clock::now();
    // With -e script returns the program's own exit status, and /dev/null takes the typescript.
    // Both of the program's streams reach the terminal, so progress and errors alike arrive in
    // out.
    const RunResult terminal = runShell("script -qfec '" + render + "' /dev/null", scratch.root());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(terminal.status, 0) << terminal.out;
    EXPECT_NE(terminal.out.find("\rframe 40 of 40, "), std::string::npos) << terminal.out;
    size_t updates = 0;
    // Each update starts with a carriage return and "frame ". Moving one character past a match
    // keeps the search from finding the same one for ever.
    for (size_t at = 0; (at = terminal.out.find("\rframe ", at)) != std::string::npos; ++at) ++updates;
    // Ten a second with two to spare: a run of 0.35 seconds may show 3 + 2 = 5 updates.
    EXPECT_LE(updates, static_cast<size_t>(10 * seconds) + 2) << "more than ten updates a second";
    EXPECT_NE(terminal.out.find(" frames/s, "), std::string::npos);
    // The updates overwrite each other by carriage return, so the whole run ends just one line.
    EXPECT_EQ(lineCount(terminal.out), 1u) << terminal.out;

    // This run and the next write the same names again, so they also replace the files already
    // there without a word.
    const RunResult quiet = runShell("script -qfec '" + render + " --quiet' /dev/null", scratch.root());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    // Without script the error stream is no terminal, and progress must stay off even though
    // --quiet is not given.
    const RunResult piped = runShell(render, scratch.root());
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
}

// A file that cannot be saved ends the run with one line naming it; the frames before it are
// saved whole, and whatever else was saved (the pictures are saved while later frames are
// drawn) is whole too, with no temporary left beside it.
TEST(RenderCommandLine, SaveThatFailsStopsTheRunAndLeavesNoTornFile) {
    ScratchFolder scratch;
    fs::create_directory(scratch.path("bee_3.png"));  // no file can take a folder's place
    // The pictures come first among the outputs, and frame 3 is the one that cannot be saved;
    // frames 1 and 2 come before it.
    const RunResult run = runRender({"--textures", textureFolder(), "--size", "40x30", "--animate", "--frames",
                                     "1-5", "-o", "bee_#.png", "-o", "bee_#.pos"},
                                    scratch.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "armaton-render: cannot save bee_3.png: Error opening file. (Is a directory)\n");
    // What is left is not compared with a fixed list, because how far the later frames got depends
    // on timing.
    const std::vector<std::string> left = scratch.entries();
    for (const std::string& name : left) {
        // Every name here is "bee_", one digit and an extension, which puts the first dot at index
        // 5. A temporary with anything between the digit and the dot, or with another beginning,
        // is reported as stray.
        EXPECT_TRUE(name.rfind("bee_", 0) == 0 && name.find('.') == 5) << "stray " << name;
        // The entry bee_3.png is the folder made above, so it is not read as a picture. The length
        // is tested first because size() - 4 would wrap round for a shorter name.
        if (name != "bee_3.png" && name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
            EXPECT_EQ(readPicture(scratch.path(name)).width, 40) << name;
        }
    }
    // Frame 2 precedes the failure, so its picture must be there whatever the timing was.
    EXPECT_NE(std::find(left.begin(), left.end(), "bee_2.png"), left.end());
}


// A file-size limit makes the write fail, which is reported like any failed save, instead of
// the signal the kernel sends by default ending the program with no word.
TEST(RenderCommandLine, FileSizeLimitIsAFailedSaveNotAKill) {
    for (const std::string name : {"big.bmp", "big.png"}) {
        ScratchFolder scratch;
        // The limit is 100 blocks, at most 102,400 bytes, while 2000x2000 pixels of three bytes
        // come to 12,000,000. The shell sets it for itself, and exec puts the program in the
        // shell's place, so the status is the program's own.
        const RunResult run = runShell("ulimit -f 100; exec " + renderProgram() + " --textures " + textureFolder() +
                                           " --size 2000x2000 -o " + name,
                                       scratch.root());
        EXPECT_EQ(run.status, 1) << run.err;
        // The whole error output is compared; a program ended by the signal would leave it empty.
        EXPECT_EQ(run.err, "armaton-render: cannot save " + name + ": Error writing file. (File too large)\n");
        // The part written before the limit was reached has to be gone as well, under any name.
        EXPECT_TRUE(scratch.entries().empty());
    }
}

// An output that is one of the run's inputs, by its own name or through a link, is refused
// before anything is drawn, and every input stays as it was.
TEST(RenderCommandLine, AnOutputThatIsAnInputIsRefused) {
    // The first and third cases name the input itself; the other two reach it through links made
    // below. In the second only frame 2 of the second output collides, so looking at the first
    // frame or the first output alone would miss it.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {"texture", {"--textures", ".", "-o", "bee.bmp"}, "bee.bmp is the texture ./bee.bmp itself"},
        {"texture linked as a frame", {"--textures", "tex", "--animate", "--frames", "1-3", "-o", "f_#.png", "-o", "f_#.bmp"},
         "f_2.bmp is the texture tex/eye.bmp itself"},
        {"pose", {"--textures", "tex", "--pose", "start.pos", "-o", "start.pos"},
         "start.pos is the --pose file start.pos itself"},
        {"keys linked as a frame", {"--textures", "tex", "--keys", "wave.anim", "-o", "k_#.pos"},
         "k_1.pos is the --keys file wave.anim itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        // The textures lie both in the run's folder, for the case that uses ".", and in tex for
        // the others.
        copyTextures(scratch.root(), kAllTextures);
        copyTextures(scratch.path("tex"), kAllTextures);
        // The pose and the keys are well formed, so the clash of names is the only thing left to
        // refuse.
        writeFile(scratch.path("start.pos"), "0.2 3.141593 -20 0 0 0 0\n");
        writeFile(scratch.path("wave.anim"), "armaton-animation 1\nkey 1 smooth\n0 -20\nkey 4 smooth\n0 30\n");
        // A hard link is a second name for the same file and has no target to follow, so comparing
        // paths, even resolved ones, cannot reveal it; the file's identity can.
        ASSERT_EQ(link(scratch.path("tex/eye.bmp").c_str(), scratch.path("f_2.bmp").c_str()), 0);
        // The target is read relative to the link's own folder, where wave.anim lies. The keys
        // start at 1, so k_1.pos is the first frame's file.
        ASSERT_EQ(symlink("wave.anim", scratch.path("k_1.pos").c_str()), 0);
        const std::vector<std::string> before = scratch.entries();
        std::vector<std::string> bytes;
        // Kept in the order of before, so index i means the same entry in both lists. A folder
        // such as tex has no bytes to read and counts as empty.
        for (const std::string& name : before) bytes.push_back(fs::is_regular_file(scratch.path(name)) ? readFile(scratch.path(name)) : "");

        const RunResult run = runRender(c.arguments, scratch.root());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "armaton-render: " + c.says + ": the output needs another name\n");
        EXPECT_EQ(scratch.entries(), before);
        // The names alone would not show an input overwritten in place, so the contents are
        // compared too.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE((fs::is_regular_file(scratch.path(before[i])) ? readFile(scratch.path(before[i])) : "") == bytes[i])
                << before[i] << " changed";
    }
}

// Camera numbers each within the float range a position file holds may together put the eye
// past it. Such a run fails at the frame with one line naming the coordinate and its numbers,
// and writes nothing of that frame; one whose eye stays within the range writes files with
// no NaN, inf or null in them.
TEST(RenderCommandLine, ACameraWhoseEyeOverflowsIsRefusedAndEveryOtherGivesValidFiles) {
    // The third number is the dolly and the last three are the look-at point. In the first case
    // each number fits a float, whose largest is about 3.403e38, but the eye's z is 2.4e38 +
    // 2.4e38 * cos 0.6 * cos 0.7, about 3.915e38. In the fourth and fifth the look-at point is
    // zero, and the angles can only shrink the dolly. In the last a dolly of 20 is nothing beside
    // 3e38.
    const struct {
        const char* camera;
        // The third case stops before the coordinate's letter, so it does not matter which one is
        // reported.
        std::string says;  // empty: drawn
    } cases[] = {
        {"0.6 0.7 2.4e38 0 0 0 2.4e38", "the eye's z (3.915e+38, from look-at z 2.4e+38 and dolly 2.4e+38)"},
        {"0.6 0.7 -3.4e38 0 -3.4e38 0 0", "the eye's x ("},
        {"3.4e38 3.4e38 3.4e38 3.4e38 3.4e38 3.4e38 3.4e38", "the eye's "},
        {"3.4e38 0 3.4e38 0 0 0 0", ""},
        {"-3.4e38 0 -3.4e38 -3.4e38 0 0 0", ""},
        {"0 0 -20 0 3e38 3e38 3e38", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        ScratchFolder scratch;
        writeFile(scratch.path("far.pos"), std::string(c.camera) + "\n");
        // One frame goes to three text formats, so a number that is not finite would show as a
        // word in the file.
        const RunResult run = runRender({"--textures", textureFolder(), "--size", "20x15", "--quiet", "--pose",
                                         "far.pos", "-o", "out.gltf", "-o", "out.ray", "-o", "out.pos"},
                                        scratch.root());
        if (!c.says.empty()) {
            EXPECT_EQ(run.status, 1) << run.err;
            const std::string start = "armaton-render: frame 1: the camera puts " + c.says;
            const std::string end = " past 3.4e+38, the largest number a position file holds\n";
            EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
            // Only the two ends of the line are fixed, as the numbers between them vary by case.
            // The length is tested first to keep the subtraction from wrapping round.
            EXPECT_TRUE(run.err.size() > end.size() && run.err.compare(run.err.size() - end.size(), end.size(), end) == 0)
                << run.err;
            EXPECT_EQ(lineCount(run.err), 1u) << run.err;
            // The pose file is the only entry, so none of the three outputs was written, not even
            // the first.
            EXPECT_EQ(scratch.entries(), std::vector<std::string>{"far.pos"});
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        for (const char* name : {"out.gltf", "out.ray", "out.pos"}) {
            const std::string text = readFile(scratch.path(name));
            ASSERT_FALSE(text.empty()) << name;
            // The words are looked for anywhere in the text, so no name or label in these files
            // may contain them either.
            for (const char* bad : {"nan", "inf", "null"}) EXPECT_EQ(text.find(bad), std::string::npos) << name << " has " << bad;
        }
    }
}
