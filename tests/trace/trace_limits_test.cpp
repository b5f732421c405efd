// armaton-trace at its limits: stopped by a signal, short of memory, handed directions too
// short for plain arithmetic and lines longer than 2^31 characters.
#include "support/scratch_folder.h"
#include "support/started_program.h"
#include "trace/renderer.h"
#include "trace/scene_reader.h"

#include "trace_support.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <thread>

namespace {

const std::string kSphere = "sphere { " + materialText({1, 1, 0}, {1, 1, 0}) + " }\n";

struct Moment {
    int signal;
    int afterMilliseconds;  // after the program set its handlers
    bool twice;
};

void PrintTo(const Moment& m, std::ostream* out) {
    *out << strsignal(m.signal) << " after " << m.afterMilliseconds << " ms" << (m.twice ? ", twice" : "");
}

class TraceInterrupt : public ::testing::TestWithParam<Moment> {};

}  // namespace

// Stopped while it traces: status 128 + the signal, the line saying nothing was written, and
// neither a picture nor a temporary; an earlier picture stays as it was.
TEST_P(TraceInterrupt, StopsWithNothingHalfWritten) {
    const Moment moment = GetParam();
    ScratchFolder folder;
    writeFile(folder.path("scene.ray"), sceneHeader() + kSphere);
    writeFile(folder.path("picture.png"), "an earlier picture");
    RunSetting setting;
    setting.folder = folder.root();
    StartedProgram program({ARMATON_TRACE_PROGRAM, "scene.ray", "-o", "picture.png", "--size", "2000x2000",
                            "--samples", "4096", "--threads", "2"},
                           setting);
    ASSERT_TRUE(program.waitForHandler(moment.signal));
    // A moment of a run that lasts minutes: there is nothing to wait for but time.
    std::this_thread::sleep_for(std::chrono::milliseconds(moment.afterMilliseconds));
    program.send(moment.signal);
    if (moment.twice) program.send(moment.signal);
    const RunResult run = program.wait();
    EXPECT_EQ(run.status, 128 + moment.signal) << run.err;
    const std::string said = "armaton-trace: interrupted after frame 0 of 1: the picture was not written\n";
    if (moment.twice) {
        // The second ends the program at once, before the first is reported or after.
        EXPECT_TRUE(run.err.empty() || run.err == said) << run.err;
    } else {
        EXPECT_EQ(run.err, said);
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"picture.png", "scene.ray"}));
    EXPECT_EQ(readFile(folder.path("picture.png")), "an earlier picture");
}

INSTANTIATE_TEST_SUITE_P(Moments, TraceInterrupt,
                         ::testing::Values(Moment{SIGINT, 0, false}, Moment{SIGTERM, 150, false},
                                           Moment{SIGHUP, 600, false}, Moment{SIGINT, 300, true}));

// A direction whose parts are denormal still has a direction: the picture is the one of the
// same direction written at unit length, for the camera and for a light.
TEST(TraceLimits, DenormalDirectionsAreNormalisedLikeAnyOther) {
    TraceOptions options;
    options.width = 48;
    options.height = 36;
    const auto picture = [&](const std::string& camera, const std::string& light) {
        return traceScene(sceneOf(sceneHeader(camera, light) + kSphere), options);
    };
    const TracedPicture unit = picture("camera { fov=30; position=(0,0,5); direction=(0,0,-1); }",
                                       "directional_light { direction=(-1,-1,-1); color=(1,1,1); }");
    ASSERT_GT(litArea(unit).pixels, 100);
    EXPECT_TRUE(picture("camera { fov=30; position=(0,0,5); direction=(0,0,-1e-310); }",
                        "directional_light { direction=(-1,-1,-1); color=(1,1,1); }") == unit);
    EXPECT_TRUE(picture("camera { fov=30; position=(0,0,5); direction=(0,0,-1); }",
                        "directional_light { direction=(-3e-320,-3e-320,-3e-320); color=(1,1,1); }") == unit);
}

// Under a memory limit smaller than the file, the scene is read in pieces: blank lines of any
// total size cost nothing, a line past the cap is refused at the cap, and a scene that does
// need more memory than there is says so; it never traces part of a scene as if it were whole.
TEST(TraceLimits, AFileLargerThanMemoryIsReadInPieces) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any memory limit leaves";
#endif
    const std::string header = sceneHeader();
    const long long headerLines = std::count(header.begin(), header.end(), '\n');
    struct Case {
        const char* what;
        std::function<std::string()> body;  // between the header and the sphere
        int status;
        std::string err;
    };
    const size_t big = size_t{400} << 20;
    std::string mesh = "polymesh { points=(";
    mesh.reserve(size_t{200} << 20);
    for (size_t i = 0; i < (size_t{25} << 20); ++i) mesh += "(0,0,0),";
    mesh += "(0,1,0)); faces=((0,1,2)); " + materialText({1, 1, 1}, {1, 1, 1}) + " }\n";
    const std::vector<Case> cases = {
        {"400 MB of blank lines",
         [&] {
             std::string lines(big, ' ');
             for (size_t at = 0; at < lines.size(); at += size_t{1} << 20) lines[at] = '\n';
             return lines;
         },
         0, ""},
        {"400 MB on one line", [&] { return std::string(big, ' '); }, 1,
         "armaton-trace: big.ray:" + std::to_string(headerLines + 1) +
             ":268435457: a line longer than 268435456 bytes, the longest this reader takes\n"},
        {"a mesh larger than memory", [&] { return mesh; }, 1,
         "armaton-trace: big.ray: out of memory reading the scene\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        writeFile(folder.path("big.ray"), header + c.body() + kSphere);
        RunSetting setting;
        setting.folder = folder.root();
        const RunResult run = runProgram({"/bin/sh", "-c",
                                          "ulimit -v 600000; exec " ARMATON_TRACE_PROGRAM
                                          " big.ray -o big.png --size 32x24 --threads 1"},
                                         setting);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.err);
        const std::vector<std::string> written =
            c.status == 0 ? std::vector<std::string>{"big.png", "big.ray"} : std::vector<std::string>{"big.ray"};
        EXPECT_EQ(folder.entries(), written);
    }
}

// A position past 2^31 characters on one line is reported as it is.
TEST(TraceLimits, ErrorColumnsBeyondTwoToTheThirtyFirstAreExact) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "2 GB of text checked byte by byte takes minutes here; the plain build runs it";
#endif
    const std::string header = "KLV-raytracer 1.0\n";
    std::string text = header;
    const size_t spaces = (size_t{1} << 31) + 1000;
    text.append(spaces, ' ');
    text += "?";
    Scene scene;
    SceneError error;
    ASSERT_FALSE(parseScene(text, scene, error));
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.column, static_cast<long long>(spaces) + 1);
}
