// Keys playback against the bee's own animation, in the real program, side by side in one
// run: frames finished a second while Keys > Play plays an animation, and while Animate >
// Enable runs, in alternating turns so load on the machine weighs on both alike. Frames are
// counted by the frame probe preloaded into the program; the program is driven as the
// end-to-end tests drive it.
//
//   keys_bench --bin=DIR [--seconds=16] [--report=FILE]
//
// DIR holds armaton, frame_probe.so and the bee's textures.
#include "bench/frame_probe.h"
#include "tools/desktop/desktop.h"
#include "tools/desktop/program_menus.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "keys_bench: %s\n", message.c_str());
    std::exit(1);
}

// The program with the frame probe preloaded; killed at the end unless it exited.
class Probed {
public:
    Probed(const XServer& server, const std::string& folder) {
        char path[] = "/tmp/armaton-keys-probe-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0 || ftruncate(fd, sizeof(FrameProbeCounters)) != 0) fail("cannot make the probe file");
        void* mapped = mmap(nullptr, sizeof(FrameProbeCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (mapped == MAP_FAILED) fail("cannot map the probe file");
        counters = static_cast<FrameProbeCounters*>(mapped);
        probePath = path;
        StartOptions options;
        options.workDir = folder;
        options.environment = {{"LD_PRELOAD", folder + "/frame_probe.so"}, {kFrameProbeVariable, probePath}};
        process = std::make_unique<Process>(server, folder + "/armaton", std::vector<std::string>{}, options, "");
        if (!waitUntil(30, [&] { return swaps() != 0; })) fail("no frame from the program");
    }
    ~Probed() {
        process.reset();
        munmap(counters, sizeof(FrameProbeCounters));
        unlink(probePath.c_str());
    }
    Probed(const Probed&) = delete;
    Probed& operator=(const Probed&) = delete;

    uint64_t swaps() const { return __atomic_load_n(&counters->swaps, __ATOMIC_ACQUIRE); }
    std::optional<int> waitExit(double seconds) { return process->waitExit(seconds); }

private:
    std::unique_ptr<Process> process;
    FrameProbeCounters* counters = nullptr;
    std::string probePath;
};

double rate(const Probed& program, double seconds) {
    const uint64_t before = program.swaps();
    const double t0 = now();
    sleepFor(seconds);
    return static_cast<double>(program.swaps() - before) / (now() - t0);
}

std::string option(int argc, char** argv, const char* name, const char* fallback) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
    }
    if (fallback == nullptr) fail(std::string("missing --") + name);
    return fallback;
}

std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// A long animation at the program's own 40 fps whose dope sheet is as full as the Timeline
// gets in practice: 200 keys two frames apart, each holding the camera and all fifteen
// controls (the mood kept at 0), in every mode by turns.
std::string busyAnimation() {
    const char* const modes[] = {"smooth", "linear", "hold", "ease-in", "ease-out", "ease"};
    std::string text = "armaton-animation 1\nfps 40\n";
    for (int k = 0; k < 200; ++k) {
        text += "key " + std::to_string(1 + 2 * k) + " " + modes[k % 6] + "\n";
        text += "camera 0.2 " + fixed(3.14 + 0.01 * k, 4) + " -20 0 0 0 0\n";
        for (int c = 0; c < 15; ++c) text += std::to_string(c) + " " + fixed(c == 14 ? 0 : 30 * std::sin(k * 0.3 + c), 3) + "\n";
    }
    return text;
}

constexpr int kTurns = 4;

}  // namespace

int main(int argc, char** argv) {
    char binPath[PATH_MAX];
    if (realpath(option(argc, argv, "bin", nullptr).c_str(), binPath) == nullptr) fail("no folder given by --bin");
    const std::string bin = binPath;
    const double seconds = std::atof(option(argc, argv, "seconds", "16").c_str());
    const std::string reportPath = option(argc, argv, "report", "");
    setProblemReporter([](const std::string& message) { fail(message); });

    char folder[] = "/tmp/armaton-keys-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) fail("no scratch folder");
    const std::string animation = std::string(folder) + "/bench.anim";
    std::ofstream(animation) << busyAnimation();

    XServer server(1400, 900);
    if (server.display() == nullptr) fail("no X server");
    const Desktop desktop(server);
    Probed program(server, bin);
    const Window mainWindow = desktop.waitWindow(kMainTitle, 10);
    const Window modelWindow = desktop.waitWindow(kModelTitle, 10);
    if (mainWindow == 0 || modelWindow == 0) fail("the program's windows did not come");
    desktop.move(modelWindow, 420, 0);
    sleepFor(1.0);

    // Keys > Open Animation File, the path pasted into the dialog.
    if (!pickMenu(desktop, mainWindow, MenuTitle::Keys, KeysMenu::OpenAnimationFile)) fail("cannot pick Open");
    const Window dialog = desktop.waitWindow("Open Animation File", 10);
    if (dialog == 0) fail("no file dialog");
    {
        ClipboardText text(server, animation);
        if (!text.held() || !desktop.paste(dialog) || !desktop.key("Return") || !desktop.waitGone(dialog, 10))
            fail("the file was not opened");
    }
    sleepFor(0.5);
    // The Timeline shown beside the Bee window, so playing redraws its dope sheet every frame.
    if (!pickMenu(desktop, mainWindow, MenuTitle::Keys, KeysMenu::ShowTimeline)) fail("cannot pick Show Timeline");
    const Window timeline = desktop.waitWindow(kTimelineTitle, 10);
    if (timeline == 0) fail("no Timeline window");
    desktop.move(timeline, 0, 420);
    sleepFor(0.5);

    // Turns: Space starts playing (which switches Animate > Enable off); Animate > Enable stops it.
    double keys = 0, animate = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        if (!desktop.keyIn(modelWindow, "space")) fail("cannot press Space");
        sleepFor(0.5);
        keys += rate(program, seconds / (2 * kTurns)) / kTurns;
        if (!pickMenu(desktop, mainWindow, MenuTitle::Animate, AnimateMenu::Enable)) fail("cannot pick Enable");
        sleepFor(0.5);
        animate += rate(program, seconds / (2 * kTurns)) / kTurns;
    }
    pickMenu(desktop, mainWindow, MenuTitle::Animate, AnimateMenu::Enable);
    pickMenu(desktop, mainWindow, MenuTitle::File, FileMenu::Exit);
    const std::optional<int> status = program.waitExit(10);
    unlink(animation.c_str());
    rmdir(folder);

    std::string report = "| measure, 340x296, MEDIUM, the Timeline's dope sheet shown (16 channels, 200 keys), " + fixed(seconds, 0) + " s in " + std::to_string(2 * kTurns) +
                         " alternating turns | frames/s |\n|---|---|\n";
    report += "| Keys > Play (fps 40) | " + fixed(keys, 2) + " |\n";
    report += "| Animate > Enable | " + fixed(animate, 2) + " |\n";
    report += "| ratio, keys / Animate | " + fixed(animate > 0 ? keys / animate : 0, 3) + " |\n";
    report += "\nFile > Exit ended the program with " + (status ? "status " + std::to_string(*status) : "no exit") + ".\n";
    std::printf("%s", report.c_str());
    if (!reportPath.empty()) std::ofstream(reportPath) << report;
    return status == 0 ? 0 : 1;
}
