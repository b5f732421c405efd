// armaton-render as a render farm uses it: runs cut short by signals, retried, split among
// jobs that share a folder, and frame lists; every file held against one serial run's.
#include "render/render_support.h"
#include "support/scratch_folder.h"
#include "support/started_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kKinds{".png", ".ray", ".pos"};

std::vector<std::string> frameOutputs(const std::string& prefix) {
    std::vector<std::string> args;
    for (const std::string& kind : kKinds) args.insert(args.end(), {"-o", prefix + "_######" + kind});
    return args;
}

std::vector<std::string> renderArguments(const std::string& frames, const std::string& prefix,
                                         const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{renderProgram(), "--textures", textureFolder(), "--size", "40x30", "--quiet",
                                  "--animate", "--frames", frames};
    const std::vector<std::string> outputs = frameOutputs(prefix);
    args.insert(args.end(), outputs.begin(), outputs.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::string frameName(const std::string& prefix, long frame, const std::string& kind) {
    char number[16];
    std::snprintf(number, sizeof number, "%06ld", frame);
    return prefix + "_" + number + kind;
}

// The frames 1 to last of one uninterrupted run, in a folder of their own.
class SerialRun {
public:
    explicit SerialRun(long last) {
        std::vector<std::string> args = renderArguments("1-" + std::to_string(last), "s");
        args.erase(args.begin());
        const RunResult run = runRender(args, folder.root());
        EXPECT_EQ(run.status, 0) << run.err;
    }
    std::string file(long frame, const std::string& kind) const {
        return readFile(folder.path(frameName("s", frame, kind)));
    }

private:
    ScratchFolder folder;
};

// Every file of frames first to last in folder is byte for byte the serial run's.
void expectFramesEqualSerial(const ScratchFolder& folder, const std::string& prefix, const std::vector<long>& frames,
                             const SerialRun& serial) {
    for (long frame : frames) {
        for (const std::string& kind : kKinds) {
            const std::string name = frameName(prefix, frame, kind);
            ASSERT_TRUE(fileExists(folder.path(name))) << name;
            EXPECT_TRUE(readFile(folder.path(name)) == serial.file(frame, kind)) << name;
        }
    }
}

std::vector<long> framesFrom(long first, long last) {
    std::vector<long> frames;
    for (long f = first; f <= last; ++f) frames.push_back(f);
    return frames;
}

// The files' names of those frames, sorted as the folder lists them.
std::vector<std::string> namesOf(const std::string& prefix, const std::vector<long>& frames) {
    std::vector<std::string> names;
    for (long frame : frames)
        for (const std::string& kind : kKinds) names.push_back(frameName(prefix, frame, kind));
    std::sort(names.begin(), names.end());
    return names;
}

// N of the closing line "armaton-render: interrupted after frame N", or -1.
long interruptedAfter(const std::string& err) {
    const std::string prefix = "armaton-render: interrupted after frame ";
    const size_t at = err.rfind(prefix);
    if (at == std::string::npos) return -1;
    const std::string number = err.substr(at + prefix.size());
    const size_t end = number.find_first_not_of("0123456789");
    if (end == 0 || end == std::string::npos || number.substr(end) != "\n") return -1;
    return std::stol(number);
}

struct Moment {
    int signal;
    long afterFrame;  // sent once this frame's position file exists
    bool twice;       // a second signal at once, while the first is being handled
};

void PrintTo(const Moment& m, std::ostream* out) {
    *out << strsignal(m.signal) << " after frame " << m.afterFrame << (m.twice ? ", twice" : "");
}

class RenderInterrupt : public ::testing::TestWithParam<Moment> {};

}  // namespace

// A long run stopped by a signal: status 128 + the signal, the line naming the last frame
// saved, no temporary, and every file that is left whole: the serial run's own bytes. After
// one signal every frame up to the one named has all its files and none after it has any.
TEST_P(RenderInterrupt, LeavesOnlyWholeFramesAndSaysWhere) {
    const Moment moment = GetParam();
    ScratchFolder folder;
    RunSetting setting;
    setting.folder = folder.root();
    setting.withoutDisplay = true;
    StartedProgram program(renderArguments("1-500000", "f"), setting);
    ASSERT_TRUE(program.waitForHandler(moment.signal));
    ASSERT_TRUE(waitForFile(folder.path(frameName("f", moment.afterFrame, ".pos")), program));
    program.send(moment.signal);
    if (moment.twice) program.send(moment.signal);
    const RunResult run = program.wait();

    EXPECT_EQ(run.status, 128 + moment.signal) << run.err;
    const std::vector<std::string> left = folder.entries();
    for (const std::string& name : left) EXPECT_NE(name[0], '.') << "a temporary: " << name;
    if (moment.twice) {
        // Ended at once: whatever was renamed into place is whole.
        long last = 0;
        for (const std::string& name : left) last = std::max(last, std::stol(name.substr(2, 6)));
        const SerialRun serial(last);
        for (const std::string& name : left) {
            EXPECT_TRUE(readFile(folder.path(name)) == serial.file(std::stol(name.substr(2, 6)), name.substr(8)))
                << name;
        }
        return;
    }
    const long last = interruptedAfter(run.err);
    ASSERT_GE(last, moment.afterFrame) << run.err;
    EXPECT_EQ(left, namesOf("f", framesFrom(1, last)));
    expectFramesEqualSerial(folder, "f", framesFrom(1, last), SerialRun(last));
}

INSTANTIATE_TEST_SUITE_P(Moments, RenderInterrupt,
                         ::testing::Values(Moment{SIGINT, 1, false}, Moment{SIGTERM, 30, false},
                                           Moment{SIGHUP, 90, false}, Moment{SIGINT, 40, true},
                                           Moment{SIGTERM, 8, true}, Moment{SIGHUP, 60, true}));

// An interrupt once the last frame is drawn, while the films and scenes are finished: all of
// them are committed or none is, and the last lines say which.
TEST(RenderFarm, AnInterruptWhileFinishingCommitsEveryOutputOrNone) {
    ScratchFolder folder;
    const std::vector<std::string> whole{"bee.gif", "bee.glb"};
    for (const std::string& name : whole) writeFile(folder.path(name), "the earlier " + name);
    RunSetting setting;
    setting.folder = folder.root();
    setting.withoutDisplay = true;
    StartedProgram program({renderProgram(), "--textures", textureFolder(), "--size", "200x150", "--quiet",
                            "--animate", "--frames", "1-60", "-o", "f_##.pos", "-o", "bee.gif", "-o", "bee.glb"},
                           setting);
    ASSERT_TRUE(program.waitForHandler(SIGINT));
    ASSERT_TRUE(waitForFile(folder.path("f_60.pos"), program));
    program.send(SIGINT);
    const RunResult run = program.wait();
    EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
    const bool gifNew = readFile(folder.path("bee.gif")) != "the earlier bee.gif";
    const bool glbNew = readFile(folder.path("bee.glb")) != "the earlier bee.glb";
    EXPECT_EQ(gifNew, glbNew) << "a mixed set: " << run.err;
    EXPECT_EQ(run.err, std::string(gifNew ? "armaton-render: every output was saved before the interrupt was taken\n"
                                          : "armaton-render: no film or glTF scene was saved; the earlier files stay\n") +
                           "armaton-render: interrupted after frame 60\n");
    for (const std::string& name : folder.entries()) EXPECT_NE(name[0], '.') << "a temporary: " << name;
}

// A retried job does only what is missing, says how much it skipped, and the set is the
// serial run's. The first run is stopped in a range far longer than it can finish, so that
// however slow the machine the signal finds it drawing; the retry asks for 40 frames more
// than the first run saved.
TEST(RenderFarm, SkipExistingCompletesAnInterruptedRun) {
    ScratchFolder folder;
    RunSetting setting;
    setting.folder = folder.root();
    setting.withoutDisplay = true;
    long last = -1;
    {
        StartedProgram program(renderArguments("1-500000", "f"), setting);
        ASSERT_TRUE(program.waitForHandler(SIGTERM));
        ASSERT_TRUE(waitForFile(folder.path(frameName("f", 20, ".pos")), program));
        program.send(SIGTERM);
        const RunResult run = program.wait();
        ASSERT_EQ(run.status, 128 + SIGTERM) << run.err;
        last = interruptedAfter(run.err);
        ASSERT_GE(last, 20) << run.err;
    }
    const long retried = last + 40;
    std::vector<std::string> args = renderArguments("1-" + std::to_string(retried), "f", {"--skip-existing"});
    args.erase(args.begin());
    args.erase(std::find(args.begin(), args.end(), "--quiet"));
    const RunResult again = runRender(args, folder.root());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "Ray file format output is buggy (qorn)\narmaton-render: skipped " + std::to_string(last) +
                             " frames already written\n");
    EXPECT_EQ(folder.entries(), namesOf("f", framesFrom(1, retried)));
    expectFramesEqualSerial(folder, "f", framesFrom(1, retried), SerialRun(retried));
}

// A file under a final name that is not whole for its kind (cut short by a full disk during
// a save in place, emptied, or garbage) does not make its frame done: both resume options draw
// the frame again, say how many broken files they redrew, and leave the serial run's bytes.
TEST(RenderFarm, ResumesDrawFramesWithBrokenFilesAgain) {
    // Each kind broken in another frame; frame 5 stays whole.
    const std::vector<std::string> kinds{".png", ".bmp", ".ray", ".pos"};
    ScratchFolder whole;
    std::vector<std::string> args{"--textures", textureFolder(), "--size", "40x30", "--animate", "--frames", "1-5"};
    for (const std::string& kind : kinds) args.insert(args.end(), {"-o", "f_#" + kind});
    ASSERT_EQ(runRender(args, whole.root()).status, 0);
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> damage;
    } damages[] = {
        {"cut", [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }},
        {"empty", [](const std::string&) { return std::string(); }},
        {"garbage", [](const std::string& bytes) { return std::string(bytes.size(), 'x'); }},
        {"last byte lost", [](const std::string& bytes) { return bytes.substr(0, bytes.size() - 1); }},
    };
    for (const std::string option : {"--skip-existing", "--claim"}) {
        for (const auto& d : damages) {
            SCOPED_TRACE(option + " " + d.name);
            ScratchFolder folder;
            for (const std::string& name : whole.entries()) writeFile(folder.path(name), readFile(whole.path(name)));
            for (size_t k = 0; k < kinds.size(); ++k) {
                const std::string name = "f_" + std::to_string(k + 1) + kinds[k];
                writeFile(folder.path(name), d.damage(readFile(whole.path(name))));
            }
            std::vector<std::string> resume = args;
            resume.push_back(option);
            const RunResult run = runRender(resume, folder.root());
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, std::string("Ray file format output is buggy (qorn)\narmaton-render: skipped 1 frame "
                                           "already written, ") +
                                   (option == "--claim" ? "0 claimed by other jobs, " : "") +
                                   "drew 4 broken files again\n");
            EXPECT_EQ(folder.entries(), whole.entries());
            for (const std::string& name : whole.entries())
                EXPECT_TRUE(readFile(folder.path(name)) == readFile(whole.path(name))) << name << " differs";
        }
    }
}

// A killed job's hidden temporaries are removed by the next resume, and only those: of this
// run's patterns and frames, unchanged for a minute, and with no writer holding them.
TEST(RenderFarm, ResumesRemoveTheTemporariesOfKilledWritersOnly) {
    ScratchFolder folder;
    const struct {
        std::string name;
        bool old;
        bool held;  // open and locked, as by a writer that still runs
        bool removed;
    } temporaries[] = {
        {".f_0002.png.AbC123", true, false, true},
        {".f_0001.bmp.Zz9x0Q", true, false, true},
        {".f_0003.png.XyZ789", true, true, false},
        {".f_0004.png.QwE456", false, false, false},
        {".g_0002.png.AbC123", true, false, false},
        {".f_0099.png.AbC123", true, false, false},
        {".f_0002.png.AbC12", true, false, false},
    };
    std::vector<int> held;
    for (const auto& t : temporaries) {
        writeFile(folder.path(t.name), "half a file");
        if (t.old) fs::last_write_time(folder.path(t.name), fs::last_write_time(folder.path(t.name)) - std::chrono::minutes(2));
        if (t.held) {
            held.push_back(open(folder.path(t.name).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
        }
    }
    const RunResult run = runRender({"--textures", textureFolder(), "--size", "40x30", "--animate", "--frames", "1-4",
                                     "--skip-existing", "-o", "f_####.png", "-o", "f_####.bmp"},
                                    folder.root());
    for (int fd : held) close(fd);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "armaton-render: removed 2 stale temporaries\n");
    for (const auto& t : temporaries) EXPECT_EQ(fileExists(folder.path(t.name)), !t.removed) << t.name;
}

// Four jobs started on one range share it out through their claims: each frame is drawn by
// exactly one of them (their counts add up), the files are the serial run's and no marker
// is left.
TEST(RenderFarm, ClaimingJobsSplitOneRange) {
    constexpr long kFrames = 240;
    ScratchFolder folder;
    std::vector<std::future<RunResult>> jobs;
    for (int job = 0; job < 4; ++job) {
        jobs.push_back(std::async(std::launch::async, [&] {
            std::vector<std::string> args = renderArguments("1-" + std::to_string(kFrames), "f", {"--claim"});
            args.erase(args.begin());
            args.erase(std::find(args.begin(), args.end(), "--quiet"));
            return runRender(args, folder.root());
        }));
    }
    long drawn = 0;
    const std::string warning = "Ray file format output is buggy (qorn)\n";
    for (std::future<RunResult>& job : jobs) {
        const RunResult run = job.get();
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.err.rfind(warning, 0), 0u) << run.err;
        std::string note = run.err.substr(warning.size());
        const size_t singular = note.find(" frame already");
        if (singular != std::string::npos) note.insert(singular + 6, "s");
        // A job that found nothing done and nothing claimed drew every frame, and says nothing.
        long done = 0, taken = 0;
        if (!note.empty()) {
            int length = 0;
            ASSERT_EQ(std::sscanf(note.c_str(), "armaton-render: skipped %ld frames already written, %ld claimed by "
                                                "other jobs\n%n",
                                  &done, &taken, &length),
                      2)
                << note;
            EXPECT_EQ(static_cast<size_t>(length), note.size()) << note;
        }
        drawn += kFrames - done - taken;
    }
    EXPECT_EQ(drawn, kFrames);
    EXPECT_EQ(folder.entries(), namesOf("f", framesFrom(1, kFrames)));
    expectFramesEqualSerial(folder, "f", framesFrom(1, kFrames), SerialRun(kFrames));
}

// Markers whose job is gone are removed (this machine's, in this PID namespace, by process
// id; any other's by age); those of jobs that may still run keep their frames from being
// drawn. A container shares the host's name but not its process ids.
TEST(RenderFarm, UnclaimStaleRemovesOnlyTheMarkersOfJobsThatAreGone) {
    ScratchFolder folder;
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    struct stat space {};
    ASSERT_EQ(stat("/proc/self/ns/pid", &space), 0);
    const std::string ours = std::to_string(space.st_dev) + ":" + std::to_string(space.st_ino);
    const std::string container = std::to_string(space.st_dev) + ":" + std::to_string(space.st_ino + 1);
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string here = std::string(host) + " ";
    const struct {
        long frame;
        std::string owner;
        bool old;
        bool removed;
    } markers[] = {
        {1, here + std::to_string(gone) + " " + ours, false, true},
        {2, here + std::to_string(getpid()) + " " + ours, false, false},
        {3, "farm7 4242 " + ours, false, false},
        {4, "farm7 4242 " + ours, true, true},
        {5, here + std::to_string(gone) + " " + container, false, false},
        {6, here + std::to_string(gone) + " " + container, true, true},
        {7, here + std::to_string(gone), false, false},  // no namespace: whose, nobody can tell
    };
    for (const auto& m : markers) {
        const std::string marker = folder.path("c_" + std::to_string(m.frame) + ".pos.claim");
        writeFile(marker, m.owner + "\n");
        if (m.old) {
            const auto hourAgo = fs::last_write_time(marker) - std::chrono::hours(1);
            fs::last_write_time(marker, hourAgo);
        }
    }
    const RunResult run = runRender({"--textures", textureFolder(), "--animate", "--frames", "1-7", "--claim",
                                     "--unclaim-stale", "-o", "c_#.pos"},
                                    folder.root());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "armaton-render: removed 3 stale claims\n"
                       "armaton-render: skipped 0 frames already written, 4 claimed by other jobs\n");
    for (const auto& m : markers) {
        SCOPED_TRACE(m.frame);
        EXPECT_EQ(fileExists(folder.path("c_" + std::to_string(m.frame) + ".pos.claim")), !m.removed);
        EXPECT_EQ(fileExists(folder.path("c_" + std::to_string(m.frame) + ".pos")), m.removed);
    }
}

// -n replaces no file, also one that another job makes while the run goes on: the run is
// stopped once its first frames are out, the file is made, and the save that would replace
// it fails the run with one line, leaving the other file as it was and no temporary.
TEST(RenderFarm, NoOverwriteRefusesAFileThatAppearsDuringTheRun) {
    const struct {
        std::string output;
        std::string appears;
        std::string failed;  // at the open for a frame not begun, at the rename for the film
    } cases[] = {
        {"f_####.png", "f_0060.png", "Error opening file."},
        {"f_####.ray", "f_0060.ray", "Error opening file."},
        {"f_####.pos", "f_0060.pos", "Error opening file."},
        {"bee.mp4", "bee.mp4", "Error writing file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        ScratchFolder folder;
        RunSetting setting;
        setting.folder = folder.root();
        setting.withoutDisplay = true;
        StartedProgram program({renderProgram(), "--textures", textureFolder(), "--size", "40x30", "--quiet",
                                "--animate", "--frames", "1-60", "-n", "-o", "w_####.pos", "-o", c.output},
                               setting);
        ASSERT_TRUE(waitForFile(folder.path("w_0003.pos"), program));
        program.send(SIGSTOP);
        writeFile(folder.path(c.appears), "another job's\n");
        program.send(SIGCONT);
        const RunResult run = program.wait();
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "armaton-render: cannot save " + c.appears + ": " + c.failed + " (File exists)\n");
        EXPECT_TRUE(readFile(folder.path(c.appears)) == "another job's\n") << "replaced";
        for (const std::string& name : folder.entries()) EXPECT_NE(name[0], '.') << "a temporary: " << name;
    }
}

// The canned cycle comes round, so a frame reached by skipping, near or a billion frames on,
// is set from the state it shares with a frame of the first rounds: each is the very frame a
// run that draws every frame gives, and a far one is one of those.
TEST(RenderFarm, FramesReachedBySkippingAreTheFramesDrawnInTurn) {
    ScratchFolder folder;
    auto render = [&](const std::string& frames, const std::string& prefix) {
        const RunResult run = runRender({"--textures", textureFolder(), "--size", "8x6", "--quiet", "--animate",
                                         "--frames", frames, "-o", prefix + "_#########.ray", "-o",
                                         prefix + "_#########.pos"},
                                        folder.root());
        ASSERT_EQ(run.status, 0) << run.err;
    };
    auto file = [&](const std::string& prefix, long frame, const std::string& kind) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%09ld%s", prefix.c_str(), frame, kind.c_str());
        return readFile(folder.path(name));
    };
    render("1-400", "s");
    render("1,150,329-331,397-400", "j");
    for (long frame : {1L, 150L, 329L, 330L, 331L, 397L, 400L})
        for (const std::string kind : {".ray", ".pos"})
            EXPECT_TRUE(file("j", frame, kind) == file("s", frame, kind)) << "frame " << frame << kind;

    render("999999997-999999999", "far");
    render("999999999", "one");
    EXPECT_TRUE(file("one", 999999999, ".ray") == file("far", 999999999, ".ray"));
    std::set<std::string> firstRounds;
    for (long frame = 1; frame <= 400; ++frame) firstRounds.insert(file("s", frame, ".ray") + file("s", frame, ".pos"));
    for (long frame = 999999997; frame <= 999999999; ++frame)
        EXPECT_EQ(firstRounds.count(file("far", frame, ".ray") + file("far", frame, ".pos")), 1u) << "frame " << frame;
}

// A step and a list draw just their frames, each the very file the whole range gives.
TEST(RenderFarm, FrameListsAndStepsKeepTheAnimationsOwnNumbers) {
    ScratchFolder folder;
    std::vector<std::string> args = renderArguments("1-20x5,30,40-42", "f");
    args.erase(args.begin());
    const RunResult run = runRender(args, folder.root());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<long> frames{1, 6, 11, 16, 30, 40, 41, 42};
    EXPECT_EQ(folder.entries(), namesOf("f", frames));
    expectFramesEqualSerial(folder, "f", frames, SerialRun(42));
}

// The ray format's warning comes once a run, and not at all with --quiet, which asks for
// silence: the files are complete either way.
TEST(RenderFarm, TheRayWarningIsOnceARunAndQuietSilencesIt) {
    ScratchFolder folder;
    const std::vector<std::string> args{"--textures", textureFolder(), "--animate", "--frames", "1-3", "-o",
                                        "r_#.ray"};
    RunResult run = runRender(args, folder.root());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Ray file format output is buggy (qorn)\n");
    std::vector<std::string> quiet = args;
    quiet.push_back("--quiet");
    run = runRender(quiet, folder.root());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}
