// Measures the real program from outside, as a user runs it, beside the baseline program:
// start-up to the first finished frame, CPU while idle, the animation rate reached with
// Animate > Enable, and peak resident memory. Frames are counted by the frame probe,
// preloaded into each program; menus are picked and windows sized with xdotool on the
// display in DISPLAY.
//
//   program_bench --bin=DIR --scene=FILE [--report=FILE] [--seconds=10] [--startups=5]
//
// DIR holds armaton, baseline_program, frame_probe.so and the bee's textures.
#include "bench/frame_probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

void sleepFor(double seconds) {
    timespec t{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
    nanosleep(&t, nullptr);
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "program_bench: %s\n", message.c_str());
    std::exit(1);
}

struct Output {
    bool ok = false;  // ran and ended with status 0
    std::string text;
};

// Runs a command to its end and keeps what it printed.
Output run(const std::vector<std::string>& argv) {
    Output output;
    int out[2];
    if (pipe(out) != 0) return output;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    output.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return output;
}

bool tool(const std::vector<std::string>& argv) { return run(argv).ok; }

// A program started with the frame probe preloaded, killed at the end unless it exited.
class Launched {
public:
    Launched(const std::string& folder, const std::string& executable, const std::vector<std::string>& args) {
        char path[] = "/tmp/armaton-probe-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0 || ftruncate(fd, sizeof(FrameProbeCounters)) != 0) fail("cannot make the probe file");
        void* mapped = mmap(nullptr, sizeof(FrameProbeCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (mapped == MAP_FAILED) fail("cannot map the probe file");
        counters = static_cast<FrameProbeCounters*>(mapped);
        probePath = path;
        const std::string probeLibrary = folder + "/frame_probe.so";
        startSeconds = now();
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0) _exit(127);
            setenv("LD_PRELOAD", probeLibrary.c_str(), 1);
            setenv(kFrameProbeVariable, path, 1);
            std::vector<char*> argv{const_cast<char*>(executable.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(executable.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Launched() {
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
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

    // Seconds from the fork to the end of the first swap; fails after the time-out.
    double waitFirstFrame(double timeoutSeconds = 30) const {
        const double until = now() + timeoutSeconds;
        while (swaps() == 0) {
            if (now() > until) fail("no frame from the started program");
            sleepFor(0.0005);
        }
        return counters->firstSwapSeconds - startSeconds;
    }

    // CPU seconds of all its threads so far, from the scheduler's nanosecond accounts.
    double cpuSeconds() const {
        const std::string folder = "/proc/" + std::to_string(pid) + "/task";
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

    long statusKilobytes(const char* field) const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        const std::string prefix = std::string(field) + ":";
        while (std::getline(status, line)) {
            if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
        }
        return -1;
    }
    long peakKilobytes() const { return statusKilobytes("VmHWM"); }

    void pause() const { kill(pid, SIGSTOP); }
    void resume() const { kill(pid, SIGCONT); }

    bool waitExit(double seconds, int& status) {
        const double until = now() + seconds;
        while (now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return true;
            }
            sleepFor(0.01);
        }
        return false;
    }

private:
    pid_t pid = -1;
    bool exited = false;
    double startSeconds = 0;
    FrameProbeCounters* counters = nullptr;
    std::string probePath;
};

std::string findWindow(const std::string& titlePattern) {
    for (int i = 0; i < 200; ++i) {
        std::istringstream ids(run({"xdotool", "search", "--name", titlePattern}).text);
        std::string id;
        if (ids >> id) return id;
        sleepFor(0.05);
    }
    fail("no window named " + titlePattern);
}

void waitNoWindow(const std::string& titlePattern) {
    for (int i = 0; i < 200; ++i) {
        if (run({"xdotool", "search", "--name", titlePattern}).text.empty()) return;
        sleepFor(0.05);
    }
    fail("the window named " + titlePattern + " stayed");
}

void placeWindow(const std::string& window, int x, int y) {
    if (!tool({"xdotool", "windowmove", "--sync", window, std::to_string(x), std::to_string(y)}))
        fail("cannot move window " + window);
}

void sizeWindow(const std::string& window, int width, int height) {
    if (!tool({"xdotool", "windowsize", "--sync", window, std::to_string(width), std::to_string(height)}))
        fail("cannot size window " + window);
    const std::string geometry = run({"xdotool", "getwindowgeometry", window}).text;
    const std::string wanted = std::to_string(width) + "x" + std::to_string(height);
    if (geometry.find(wanted) == std::string::npos) fail("window " + window + " is not " + wanted + ": " + geometry);
}

// A menu entry as a person reaches it: a click on the title, then Down to the entry.
// The titles' places on the main window's menu bar, and the entries counted from the title.
constexpr int kViewTitleX = 66, kAnimateTitleX = 130, kFileTitleX = 20, kMenuBarY = 12;
constexpr int kHighQualityEntry = 4, kMediumQualityEntry = 5, kEnableEntry = 1, kExitEntry = 5;

void pick(const std::string& mainWindow, int titleX, int entry) {
    if (!tool({"xdotool", "mousemove", "--window", mainWindow, std::to_string(titleX), std::to_string(kMenuBarY),
               "sleep", "0.1", "click", "1", "sleep", "0.3"}))
        fail("cannot click the menu bar");
    for (int i = 0; i < entry; ++i) tool({"xdotool", "key", "--delay", "60", "Down"});
    tool({"xdotool", "key", "--delay", "60", "Return"});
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
const Quality kQualities[] = {{"MEDIUM", kMediumQualityEntry, 20}, {"HIGH", kHighQualityEntry, 32}};

const std::string kMainTitle = "^ARV312 Armaton \\(SP01\\)$";
const std::string kModelTitle = "^Bee$";
// Where the windows go: the main window at the left, then the model window, then the
// baseline window clear of the model window at its largest.
constexpr int kModelWindowX = 420;
constexpr int kBaselineWindowX = 2360;
// Turns of each program per measurement.
constexpr int kTurns = 4;

}  // namespace

int main(int argc, char** argv) {
    const std::string bin = option(argc, argv, "bin", nullptr);
    const std::string scene = option(argc, argv, "scene", nullptr);
    const std::string reportPath = option(argc, argv, "report", "");
    const double seconds = std::atof(option(argc, argv, "seconds", "10").c_str());
    const int startups = std::atoi(option(argc, argv, "startups", "5").c_str());
    if (std::getenv("DISPLAY") == nullptr) fail("DISPLAY is not set");
    const std::string program = bin + "/armaton";
    const std::string baseline = bin + "/baseline_program";
    std::ostringstream report;

    // Start-up, each from a fresh process: the first round also warms the file cache.
    std::vector<double> programStarts, baselineStarts;
    for (int i = 0; i < startups; ++i) {
        {
            Launched run(bin, program, {});
            programStarts.push_back(run.waitFirstFrame());
        }
        {
            Launched run(bin, baseline, {scene, "20"});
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
        Launched armaton(bin, program, {});
        armaton.waitFirstFrame();
        const std::string mainWindow = findWindow(kMainTitle);
        const std::string modelWindow = findWindow(kModelTitle);
        placeWindow(mainWindow, 0, 0);
        placeWindow(modelWindow, kModelWindowX, 0);
        sleepFor(1.0);
        if (restingPeak < 0) {
            const uint64_t idleSwaps0 = armaton.swaps();
            idle = measureRate(armaton, seconds);
            idleFrames = armaton.swaps() - idleSwaps0;
            restingPeak = armaton.peakKilobytes();
            std::printf("idle: %s%% of a core over %s s, %llu frames drawn\n", fixed(idle.cpuPercent, 3).c_str(),
                        fixed(seconds, 0).c_str(), static_cast<unsigned long long>(idleFrames));
        }
        pick(mainWindow, kAnimateTitleX, kEnableEntry);
        pick(mainWindow, kViewTitleX, quality.menuEntry);

        const std::string divisions = std::to_string(quality.divisions);
        Launched base(bin, baseline, {scene, divisions});
        base.waitFirstFrame();
        const std::string baseWindow = findWindow("^Baseline " + divisions + "$");
        placeWindow(baseWindow, kBaselineWindowX, 0);
        sleepFor(1.0);
        if (baselineRestingPeak < 0) baselineRestingPeak = base.peakKilobytes();

        // Animating side by side in turns: the one not measured is stopped, and the turns
        // alternate, so load coming and going on the machine weighs on both alike.
        for (const Size& size : kSizes) {
            sizeWindow(modelWindow, size.width, size.height);
            sizeWindow(baseWindow, size.width, size.height);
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

        pick(mainWindow, kFileTitleX, kExitEntry);
        int status = -1;
        const bool ended = armaton.waitExit(10, status);
        exits += std::string(exits.empty() ? "" : ", ") +
                 (ended && WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status)) : "no exit");
        waitNoWindow(kModelTitle);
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
