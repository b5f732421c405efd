// Frame costs of the real bee view against the baseline frame (the same quadrics replayed
// without model logic) and an empty frame, at every quality in two view sizes, and the cost
// of Save Bitmap File. All frames run in the bee's own window and GL context, one after the
// other, so they share the renderer, the textures and the window size.
//
//   frame_bench [--scene=FILE] [--report=FILE] [Google Benchmark flags]
//
// --scene writes the recorded baseline scene (for the baseline program), --report writes the
// summary table as Markdown. Run it from the folder that holds the bee's textures.
#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/freed_heap.h"
#include "app/user_interface.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "bench/baseline_scene.h"
#include "bench/scene_recorder.h"
#include "draw/draw_state.h"
#include "files/bmp.h"
#include "files/commands/snapshot.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Size {
    int width;
    int height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

const Size kSizes[] = {{340, 296}, {1920, 1080}};
const Quality kQualities[] = {HIGH, MEDIUM, LOW, POOR};

const char* qualityName(Quality q) {
    switch (q) {
        case HIGH: return "HIGH";
        case MEDIUM: return "MEDIUM";
        case LOW: return "LOW";
        case POOR: return "POOR";
    }
    return "?";
}

ArmatonUserInterface* ui() { return ArmatonApplication::Instance()->userInterface; }
BeeModel* bee() { return static_cast<BeeModel*>(ui()->view); }

BaselineScene scene;
unsigned beeTextures[5];

// Sizes the model window (the view follows it) and lets the toolkit draw one frame, so the
// measured frames see a valid context, as every frame after the first does in the program.
void showAt(const Size& size) {
    Fl_Window* window = ui()->modelWindow;
    if (window->w() != size.width || window->h() != size.height) {
        window->resize(window->x(), window->y(), size.width, size.height);
        for (int i = 0; i < 20; ++i) Fl::wait(0.01);
    }
    for (int i = 0; i < 500 && !(bee()->valid() && bee()->texturesCreated); ++i) {
        bee()->redraw();
        Fl::wait(0.01);
    }
    bee()->make_current();
}

void beeFrame() {
    bee()->draw();
    glFinish();
}

void baselineFrame() {
    drawBaselineFrame(scene, bee()->w(), bee()->h(), divisionsFor(ArmatonDrawState::Instance()->quality),
                      beeTextures);
    glFinish();
}

void emptyFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    bee()->swap_buffers();
    glFinish();
}

void registerFrame(const std::string& name, void (*frame)(), const Size& size) {
    benchmark::RegisterBenchmark(name.c_str(), [frame, size](benchmark::State& state) {
        showAt(size);
        for (auto _ : state) frame();
    })->UseRealTime()->Unit(benchmark::kMillisecond);
}

std::string pairName(Quality quality, const Size& size) {
    return std::string("frame/") + qualityName(quality) + "/" + size.name();
}

// Bee and baseline frames taken in turns, the order swapped every time, so that load coming
// and going on the machine weighs on both alike; each is timed on its own.
void registerPair(Quality quality, const Size& size) {
    benchmark::RegisterBenchmark(pairName(quality, size).c_str(), [quality, size](benchmark::State& state) {
        showAt(size);
        setQuality(quality);
        using Clock = std::chrono::steady_clock;
        Clock::duration beeTime{}, baselineTime{};
        bool beeFirst = true;
        for (auto _ : state) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool beeNow = (turn == 0) == beeFirst;
                const Clock::time_point start = Clock::now();
                if (beeNow) beeFrame();
                else baselineFrame();
                (beeNow ? beeTime : baselineTime) += Clock::now() - start;
            }
            beeFirst = !beeFirst;
        }
        const double beeMs = std::chrono::duration<double, std::milli>(beeTime).count();
        const double baselineMs = std::chrono::duration<double, std::milli>(baselineTime).count();
        state.counters["bee_ms"] = benchmark::Counter(beeMs, benchmark::Counter::kAvgIterations);
        state.counters["baseline_ms"] = benchmark::Counter(baselineMs, benchmark::Counter::kAvgIterations);
        state.counters["ratio"] = baselineMs > 0 ? beeMs / baselineMs : 0;
    })->UseRealTime()->Unit(benchmark::kMillisecond);
}

std::string snapshotFolder;

void registerSnapshot() {
    const Size size = kSizes[1];
    const std::string path = snapshotFolder + "/snapshot.bmp";
    const std::string suffix = "/MEDIUM/" + size.name();
    // The whole command after its file dialog: show, draw, read back, write through a temporary.
    benchmark::RegisterBenchmark(("snapshot/save" + suffix).c_str(), [size, path](benchmark::State& state) {
        showAt(size);
        setQuality(MEDIUM);
        for (auto _ : state) {
            if (saveSnapshot(path.c_str(), ui()->modelWindow, bee()) != SaveResult::Saved)
                state.SkipWithError("the snapshot was not saved");
        }
    })->UseRealTime()->Unit(benchmark::kMillisecond);
    // The frame it draws, then its parts beyond the frame, each on its own.
    benchmark::RegisterBenchmark(("snapshot/frame" + suffix).c_str(), [size](benchmark::State& state) {
        showAt(size);
        setQuality(MEDIUM);
        for (auto _ : state) beeFrame();
    })->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("snapshot/readpixels" + suffix).c_str(), [size](benchmark::State& state) {
        showAt(size);
        beeFrame();
        std::vector<unsigned char> pixels(static_cast<size_t>(size.width) * 3 * size.height);
        for (auto _ : state) {
            glReadBuffer(GL_BACK);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glPixelStorei(GL_PACK_ROW_LENGTH, size.width);
            glReadPixels(0, 0, size.width, size.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
            benchmark::DoNotOptimize(pixels.data());
        }
    })->UseRealTime()->Unit(benchmark::kMillisecond);
    // Writing to the disk and to memory, where syncing the file costs nothing.
    const std::string memoryPath = "/dev/shm/armaton-bench-snapshot.bmp";
    for (const auto& target : {std::make_pair(std::string("writebmp"), path),
                               std::make_pair(std::string("writebmp-memory"), memoryPath)}) {
        const std::string file = target.second;
        benchmark::RegisterBenchmark(("snapshot/" + target.first + suffix).c_str(), [size, file](benchmark::State& state) {
            std::vector<unsigned char> pixels(static_cast<size_t>(size.width) * 3 * size.height, 0x80);
            for (auto _ : state) {
                if (writeBMP(file.c_str(), size.width, size.height, pixels.data()) != SaveResult::Saved)
                    state.SkipWithError("the picture was not written");
            }
            std::remove(file.c_str());
        })->UseRealTime()->Unit(benchmark::kMillisecond);
    }
}

// Keeps the medians of every benchmark (its time and its counters) while the console shows
// everything as usual.
class MedianCollector : public benchmark::ConsoleReporter {
public:
    // Benchmark name -> "time" (ms a iteration) or a counter's name -> median.
    std::map<std::string, std::map<std::string, double>> medians;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A single repetition has no aggregates: its one run is the median.
            const bool median = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                                  : run.repetitions <= 1;
            if (run.error_occurred || !median) continue;
            std::map<std::string, double>& values = medians[run.run_name.function_name];
            values["time"] = run.GetAdjustedRealTime();
            for (const auto& counter : run.counters) values[counter.first] = counter.second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double get(const std::string& name, const std::string& value) const {
        const auto found = medians.find(name);
        if (found == medians.end()) return -1;
        const auto v = found->second.find(value);
        return v == found->second.end() ? -1 : v->second;
    }
};

std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// The tables of what ran: the frames, the snapshot, or both.
std::string summary(const MedianCollector& results, const std::string& renderer) {
    std::ostringstream out;
    out << "Renderer: " << renderer << "\n";
    bool header = false;
    for (const Size& size : kSizes) {
        const double empty = results.get("frame/empty/" + size.name(), "time");
        for (Quality q : kQualities) {
            const std::string name = pairName(q, size);
            if (results.get(name, "ratio") < 0) continue;
            if (!header) {
                out << "\n| view | quality | bee frame (ms) | baseline frame (ms) | bee / baseline | empty frame (ms) |\n";
                out << "|---|---|---|---|---|---|\n";
                header = true;
            }
            out << "| " << size.name() << " | " << qualityName(q) << " | " << fixed(results.get(name, "bee_ms"), 2)
                << " | " << fixed(results.get(name, "baseline_ms"), 2) << " | "
                << fixed(results.get(name, "ratio"), 3) << " | " << fixed(empty, 2) << " |\n";
        }
    }
    const std::string suffix = "/MEDIUM/" + kSizes[1].name();
    const double save = results.get("snapshot/save" + suffix, "time");
    if (save >= 0) {
        const double frame = results.get("snapshot/frame" + suffix, "time");
        out << "\nSave Bitmap File at " << kSizes[1].name() << " (MEDIUM): " << fixed(save, 2) << " ms in all, "
            << fixed(save - frame, 2) << " ms beyond one frame (" << fixed(frame, 2) << " ms). Its parts: reading "
            << "the back buffer " << fixed(results.get("snapshot/readpixels" + suffix, "time"), 2)
            << " ms; writing the file " << fixed(results.get("snapshot/writebmp" + suffix, "time"), 2)
            << " ms, where the same write to memory (/dev/shm, whose sync costs nothing) takes "
            << fixed(results.get("snapshot/writebmp-memory" + suffix, "time"), 2) << " ms.\n";
    }
    return out.str();
}

// Takes --name=value out of argv, so Google Benchmark sees only its own flags.
std::string takeOption(int& argc, char** argv, const char* name) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            std::string value = argv[i] + prefix.size();
            for (int j = i; j < argc - 1; ++j) argv[j] = argv[j + 1];
            --argc;
            return value;
        }
    }
    return std::string();
}

bool recordScene() {
    const unsigned textures[5] = {bee()->bodyTexture, bee()->eyeTexture, bee()->happyTexture, bee()->sadTexture,
                                  bee()->surpriseTexture};
    std::memcpy(beeTextures, textures, sizeof beeTextures);
    bee()->make_current();
    // Recorded from the immediate calls: a draw from display lists makes no GLU call.
    bee()->drawFromLists = false;
    startRecording(scene, textures);
    bee()->draw();
    stopRecording();
    bee()->drawFromLists = true;
    glFinish();
    // The bee's frame: 11 spheres and 17 cylinders, each cylinder with both caps.
    const int spheres = scene.count(QuadricKind::Sphere);
    const int cylinders = scene.count(QuadricKind::Cylinder);
    const int disks = scene.count(QuadricKind::Disk);
    if (spheres != 11 || cylinders != 17 || disks != 34) {
        std::fprintf(stderr, "frame_bench: the bee's frame drew %d spheres, %d cylinders and %d disks, "
                             "not 11, 17 and 34\n", spheres, cylinders, disks);
        return false;
    }
    return true;
}

// The share of pixels in which a baseline frame differs from the bee's, at the quality set.
double baselineMismatch() {
    const int w = bee()->w(), h = bee()->h();
    std::vector<unsigned char> beePixels(static_cast<size_t>(w) * h * 3), basePixels(beePixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    beeFrame();
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, beePixels.data());
    baselineFrame();
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, basePixels.data());
    size_t differing = 0;
    for (size_t i = 0; i < beePixels.size(); i += 3) {
        differing += std::memcmp(&beePixels[i], &basePixels[i], 3) != 0 ? 1 : 0;
    }
    return static_cast<double>(differing) / (static_cast<double>(w) * h);
}

}  // namespace

int main(int argc, char** argv) {
    keepFreedHeap();  // as the program does: the frames measured are the frames it draws
    const std::string scenePath = takeOption(argc, argv, "scene");
    const std::string reportPath = takeOption(argc, argv, "report");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    ArmatonControl controls[NUM_CONTROLS];
    fillBeeControls(controls);
    ArmatonApplication* application = ArmatonApplication::Instance();
    application->Init(createBeeModel, controls, NUM_CONTROLS);
    Fl::visual(FL_DOUBLE);
    ui()->show();
    for (int i = 0; i < 500 && !bee()->shown(); ++i) Fl::wait(0.01);
    showAt(kSizes[0]);  // the first frame makes the textures
    if (!bee()->texturesCreated) {
        std::fputs("frame_bench: the bee made no textures (are its .bmp files here?)\n", stderr);
        return 1;
    }
    if (!recordScene()) return 1;
    // The baseline must draw the bee's very picture, or it is not doing the bee's work either.
    for (Quality q : kQualities) {
        setQuality(q);
        const double mismatch = baselineMismatch();
        if (mismatch > 0) {
            std::fprintf(stderr, "frame_bench: at %s the baseline frame differs from the bee's in %.4f%% of "
                                 "the pixels\n", qualityName(q), 100 * mismatch);
            return 1;
        }
    }
    std::puts("The baseline frame draws the bee's picture, pixel for pixel, at every quality.");
    setQuality(MEDIUM);
    if (!scenePath.empty() && !saveScene(scene, scenePath)) {
        std::fprintf(stderr, "frame_bench: cannot write %s\n", scenePath.c_str());
        return 1;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string rendererName = renderer ? renderer : "unknown";
    std::printf("GL_RENDERER: %s\n", rendererName.c_str());

    char folder[] = "bench-snapshot-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("frame_bench: mkdtemp");
        return 1;
    }
    snapshotFolder = folder;

    for (const Size& size : kSizes) {
        for (Quality q : kQualities) {
            registerPair(q, size);
        }
        registerFrame("frame/empty/" + size.name(), emptyFrame, size);
    }
    registerSnapshot();

    MedianCollector results;
    benchmark::RunSpecifiedBenchmarks(&results);
    benchmark::Shutdown();

    std::remove((snapshotFolder + "/snapshot.bmp").c_str());
    rmdir(snapshotFolder.c_str());

    const std::string table = summary(results, rendererName);
    std::printf("\n%s", table.c_str());
    if (!reportPath.empty()) std::ofstream(reportPath) << table;
    return 0;
}
