// Measures the real program from outside, as a user runs it, beside the baseline program:
// start-up to the first finished frame, CPU while idle, the animation rate reached with
// Animate > Enable, and peak resident memory. Frames are counted by the frame probe,
// preloaded into each program; both programs run on an X server of the benchmark's own,
// where menus are picked and windows sized the way the end-to-end tests do it.
//
//   program_bench --bin=DIR --scene=FILE [--report=FILE] [--seconds=10] [--startups=5]
//
// DIR holds armaton, baseline_program, frame_probe.so and the bee's textures.
#include "bench/frame_probe.h"
#include "tools/desktop/desktop.h"
#include "tools/desktop/program_menus.h"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "program_bench: %s\n", message.c_str());
    std::exit(1);
}

// A program started with the frame probe preloaded, killed at the end unless it exited.
class Launched {
public:
    Launched(const XServer& server, const std::string& folder, const std::string& executable,
             const std::vector<std::string>& args) {
        char path[] = "/tmp/armaton-probe-XXXXXX";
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
        startSeconds = now();
        process = std::make_unique<Process>(server, executable, args, options, "");
    }
    ~Launched() {
        process.reset();
        munmap(counters, sizeof(FrameProbeCounters));
        unlink(probePath.c_str());
    }
    Launched(const Launched&) = delete;
    Launched& operator=(const Launched&) = delete;

    uint64_t swaps() const { return __atomic_load_n(&counters->swaps, __ATOMIC_ACQUIRE); }
    double secondsInSwaps() const {
        (void)swaps();  // orders the read after the count's
        return counters->secondsInSwaps;
    }

    // Seconds from the start to the end of the first swap; fails after the time-out. The
    // probe's times and now() are both CLOCK_MONOTONIC.
    double waitFirstFrame(double timeoutSeconds = 30) const {
        if (!waitUntil(timeoutSeconds, [&] { return swaps() != 0; }, 0.0005)) fail("no frame from the started program");
        return counters->firstSwapSeconds - startSeconds;
    }

    // CPU seconds of all its threads so far, from the scheduler's nanosecond accounts.
    double cpuSeconds() const {
        const std::string folder = "/proc/" + std::to_string(process->id()) + "/task";
        double total = 0;
        if (DIR* tasks = opendir(folder.c_str())) {
            while (dirent* entry = readdir(tasks)) {
                if (entry->d_name[0] == '.') continue;
                std::ifstream stat(folder + "/" + entry->d_name + "/schedstat");
                double ns = 0;
                if (stat >> ns) total += ns * 1e-9;
            }
            closedir(tasks);
        }
        return total;
    }

    long peakKilobytes() const {
        std::ifstream status("/proc/" + std::to_string(process->id()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
        }
        return -1;
    }

    void pause() const { kill(process->id(), SIGSTOP); }
    void resume() const { kill(process->id(), SIGCONT); }
    std::optional<int> waitExit(double seconds) { return process->waitExit(seconds); }

private:
    std::unique_ptr<Process> process;
    double startSeconds = 0;
    FrameProbeCounters* counters = nullptr;
    std::string probePath;
};

Window findWindow(const Desktop& desktop, const std::string& title) {
    const Window window = desktop.waitWindow(title, 10);
    if (window == 0) fail("no window named " + title);
    return window;
}

void placeWindow(const Desktop& desktop, Window window, int x, int y) {
    if (!desktop.move(window, x, y)) fail("cannot move window " + desktop.title(window));
}

void sizeWindow(const Desktop& desktop, Window window, int width, int height) {
    if (!desktop.resize(window, width, height))
        fail("window " + desktop.title(window) + " is not " + std::to_string(width) + "x" + std::to_string(height));
}

void pick(const Desktop& desktop, Window mainWindow, MenuTitle title, int entry) {
    if (!pickMenu(desktop, mainWindow, title, entry)) fail("cannot pick from the menu bar");
    sleepFor(0.3);
}

struct Rate {
    double fps;
    double cpuPercent;
    double swapMs;  // time a frame spent inside glXSwapBuffers
};

// Frames finished per second, CPU of a core in percent and time in the swap, over the time.
Rate measureRate(const Launched& program, double seconds) {
    const uint64_t swaps0 = program.swaps();
    const double inSwaps0 = program.secondsInSwaps();
    const double cpu0 = program.cpuSeconds();
    const double t0 = now();
    sleepFor(seconds);
    const uint64_t swaps1 = program.swaps();
    const double inSwaps1 = program.secondsInSwaps();
    const double cpu1 = program.cpuSeconds();
    const double elapsed = now() - t0;
    const double frames = static_cast<double>(swaps1 - swaps0);
    return Rate{frames / elapsed, 100 * (cpu1 - cpu0) / elapsed, frames > 0 ? 1000 * (inSwaps1 - inSwaps0) / frames : 0};
}

std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string option(int argc, char** argv, const char* name, const char* fallback) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
    }
    if (fallback == nullptr) fail(std::string("missing --") + name);
    return fallback;
}

struct Size {
    int width, height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
const Size kSizes[] = {{340, 296}, {1920, 1080}};

struct Quality {
    const char* name;
    int menuEntry;
    int divisions;
};
const Quality kQualities[] = {{"MEDIUM", ViewMenu::MediumQuality, 20}, {"HIGH", ViewMenu::HighQuality, 32}};

// Where the windows go: the main window at the left, then the model window, then the
// baseline window clear of the model window at its largest.
constexpr int kModelWindowX = 420;
constexpr int kBaselineWindowX = 2360;
// Turns of each program per measurement.
constexpr int kTurns = 4;

}  // namespace

int main(int argc, char** argv) {
    char binPath[PATH_MAX];
    // The programs are started from their folder, so the folder is named whole.
    if (realpath(option(argc, argv, "bin", nullptr).c_str(), binPath) == nullptr) fail("no folder given by --bin");
    const std::string bin = binPath;
    const std::string scene = option(argc, argv, "scene", nullptr);
    const std::string reportPath = option(argc, argv, "report", "");
    const double seconds = std::atof(option(argc, argv, "seconds", "10").c_str());
    const int startups = std::atoi(option(argc, argv, "startups", "5").c_str());
    setProblemReporter([](const std::string& message) { fail(message); });
    // Wide enough for the main window, the model window and the baseline's side by side.
    XServer server(kBaselineWindowX + 1920 + 120, 1200);
    if (server.display() == nullptr) fail("no X server");
    const Desktop desktop(server);
    const std::string program = bin + "/armaton";
    const std::string baseline = bin + "/baseline_program";
    std::ostringstream report;

    // Start-up, each from a fresh process: the first round also warms the file cache.
    std::vector<double> programStarts, baselineStarts;
    for (int i = 0; i < startups; ++i) {
        {
            Launched run(server, bin, program, {});
            programStarts.push_back(run.waitFirstFrame());
        }
        {
            Launched run(server, bin, baseline, {scene, "20"});
            baselineStarts.push_back(run.waitFirstFrame());
        }
    }
    std::printf("start-up: program %s s, baseline %s s (medians of %d)\n", fixed(median(programStarts), 3).c_str(),
                fixed(median(baselineStarts), 3).c_str(), startups);

    // A fresh program and baseline program for each quality, each started at its first size
    // and then made larger, as a user would: the sizes a process has had change what the
    // renderer's allocations cost it afterwards (see docs/performance.md).
    struct Row {
        std::string quality, size;
        Rate program, baseline;
    };
    std::vector<Row> rows;
    Rate idle{};
    uint64_t idleFrames = 0;
    long restingPeak = -1, programPeak = -1, baselineRestingPeak = -1, baselinePeak = -1;
    std::string exits;
    for (const Quality& quality : kQualities) {
        Launched armaton(server, bin, program, {});
        armaton.waitFirstFrame();
        const Window mainWindow = findWindow(desktop, kMainTitle);
        const Window modelWindow = findWindow(desktop, kModelTitle);
        placeWindow(desktop, mainWindow, 0, 0);
        placeWindow(desktop, modelWindow, kModelWindowX, 0);
        sleepFor(1.0);
        if (restingPeak < 0) {
            const uint64_t idleSwaps0 = armaton.swaps();
            idle = measureRate(armaton, seconds);
            idleFrames = armaton.swaps() - idleSwaps0;
            restingPeak = armaton.peakKilobytes();
            std::printf("idle: %s%% of a core over %s s, %llu frames drawn\n", fixed(idle.cpuPercent, 3).c_str(),
                        fixed(seconds, 0).c_str(), static_cast<unsigned long long>(idleFrames));
        }
        pick(desktop, mainWindow, MenuTitle::Animate, AnimateMenu::Enable);
        pick(desktop, mainWindow, MenuTitle::View, quality.menuEntry);

        const std::string divisions = std::to_string(quality.divisions);
        Launched base(server, bin, baseline, {scene, divisions});
        base.waitFirstFrame();
        const Window baseWindow = findWindow(desktop, "Baseline " + divisions);
        placeWindow(desktop, baseWindow, kBaselineWindowX, 0);
        sleepFor(1.0);
        if (baselineRestingPeak < 0) baselineRestingPeak = base.peakKilobytes();

        // Animating side by side in turns: the one not measured is stopped, and the turns
        // alternate, so load coming and going on the machine weighs on both alike.
        for (const Size& size : kSizes) {
            sizeWindow(desktop, modelWindow, size.width, size.height);
            sizeWindow(desktop, baseWindow, size.width, size.height);
            Launched* turns[2] = {&armaton, &base};
            Rate rates[2] = {};
            for (int round = 0; round < kTurns; ++round) {
                for (int i = 0; i < 2; ++i) {
                    const int which = (i + round) % 2;
                    turns[1 - which]->pause();
                    turns[which]->resume();
                    sleepFor(0.5);
                    const Rate rate = measureRate(*turns[which], seconds / kTurns);
                    rates[which].fps += rate.fps / kTurns;
                    rates[which].cpuPercent += rate.cpuPercent / kTurns;
                    rates[which].swapMs += rate.swapMs / kTurns;
                }
            }
            base.pause();
            armaton.resume();
            std::printf("animating %s %s: program %s frames/s (%s%% CPU), baseline %s frames/s (%s%% CPU)\n",
                        quality.name, size.name().c_str(), fixed(rates[0].fps, 1).c_str(),
                        fixed(rates[0].cpuPercent, 0).c_str(), fixed(rates[1].fps, 1).c_str(),
                        fixed(rates[1].cpuPercent, 0).c_str());
            rows.push_back({quality.name, size.name(), rates[0], rates[1]});
        }
        programPeak = std::max(programPeak, armaton.peakKilobytes());
        baselinePeak = std::max(baselinePeak, base.peakKilobytes());

        pick(desktop, mainWindow, MenuTitle::File, FileMenu::Exit);
        const std::optional<int> status = armaton.waitExit(10);
        exits += std::string(exits.empty() ? "" : ", ") + (status ? "status " + std::to_string(*status) : "no exit");
        if (!desktop.waitGone(modelWindow)) fail("the model window stayed after File > Exit");
    }

    report << "| measure | program | baseline program |\n|---|---|---|\n";
    report << "| start-up to the first finished frame (median of " << startups << ") | "
           << fixed(median(programStarts) * 1000, 1) << " ms | " << fixed(median(baselineStarts) * 1000, 1)
           << " ms |\n";
    report << "| CPU while idle, animation off, over " << fixed(seconds, 0) << " s | " << fixed(idle.cpuPercent, 3)
           << " % of a core (" << idleFrames << " frames) | - |\n";
    for (const Row& row : rows) {
        report << "| animation rate, " << row.quality << ", " << row.size << " | " << fixed(row.program.fps, 1)
               << " frames/s (" << fixed(row.program.cpuPercent, 0) << " % CPU, " << fixed(row.program.swapMs, 1)
               << " ms a frame in the swap) | " << fixed(row.baseline.fps, 1) << " frames/s ("
               << fixed(row.baseline.cpuPercent, 0) << " % CPU, " << fixed(row.baseline.swapMs, 1)
               << " ms in the swap) |\n";
    }
    report << "| peak resident memory after start-up and idle, 340x296 | " << fixed(restingPeak / 1024.0, 1) << " MB | "
           << fixed(baselineRestingPeak / 1024.0, 1) << " MB |\n";
    report << "| peak resident memory, whole run (up to HIGH at 1920x1080) | " << fixed(programPeak / 1024.0, 1) << " MB | "
           << fixed(baselinePeak / 1024.0, 1) << " MB |\n";
    report << "\nFile > Exit ended each run of the program with: " << exits << ".\n";
    std::printf("\n%s", report.str().c_str());
    if (!reportPath.empty()) std::ofstream(reportPath) << report.str();
    return 0;
}
