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
#include "app/user_interface.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "bench/baseline_scene.h"
#include "bench/scene_recorder.h"
#include "draw/draw_state.h"
#include "files/bmp.h"
#include "files/snapshot.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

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

std::string frameName(const char* kind, Quality quality, const Size& size) {
    return std::string("frame/") + kind + "/" + qualityName(quality) + "/" + size.name();
}

void registerFrame(const std::string& name, void (*frame)(), Quality quality, const Size& size) {
    benchmark::RegisterBenchmark(name.c_str(), [frame, quality, size](benchmark::State& state) {
        showAt(size);
        setQuality(quality);
        for (auto _ : state) frame();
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
    // Its parts beyond the frame, each on its own.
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
    benchmark::RegisterBenchmark(("snapshot/writebmp" + suffix).c_str(), [size, path](benchmark::State& state) {
        std::vector<unsigned char> pixels(static_cast<size_t>(size.width) * 3 * size.height, 0x80);
        for (auto _ : state) {
            if (writeBMP(path.c_str(), size.width, size.height, pixels.data()) != SaveResult::Saved)
                state.SkipWithError("the picture was not written");
        }
    })->UseRealTime()->Unit(benchmark::kMillisecond);
}

// Keeps the median of every benchmark while the console shows everything as usual.
class MedianCollector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medianMs;
    std::map<std::string, double> cvPercent;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medianMs[run.run_name.function_name] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "cv")
                cvPercent[run.run_name.function_name] = 100 * run.GetAdjustedRealTime();
            // A single repetition has no aggregates: its one run is the median.
            if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                medianMs[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string summary(const MedianCollector& results, const std::string& renderer) {
    auto ms = [&](const std::string& name) {
        auto found = results.medianMs.find(name);
        return found == results.medianMs.end() ? -1.0 : found->second;
    };
    std::ostringstream out;
    out << "Renderer: " << renderer << "\n\n";
    out << "| view | quality | bee frame (ms) | baseline frame (ms) | bee / baseline | empty frame (ms) |\n";
    out << "|---|---|---|---|---|---|\n";
    for (const Size& size : kSizes) {
        for (Quality q : kQualities) {
            const double beeMs = ms(frameName("bee", q, size));
            const double baseMs = ms(frameName("baseline", q, size));
            out << "| " << size.name() << " | " << qualityName(q) << " | " << fixed(beeMs, 3) << " | "
                << fixed(baseMs, 3) << " | " << (baseMs > 0 ? fixed(beeMs / baseMs, 3) : "?") << " | "
                << fixed(ms("frame/empty/" + size.name()), 3) << " |\n";
        }
    }
    const std::string suffix = "/MEDIUM/" + kSizes[1].name();
    const double save = ms("snapshot/save" + suffix);
    const double frame = ms(frameName("bee", MEDIUM, kSizes[1]));
    out << "\nSave Bitmap File at " << kSizes[1].name() << " (MEDIUM): " << fixed(save, 2) << " ms in all, "
        << fixed(save - frame, 2) << " ms beyond one frame (" << fixed(frame, 2) << " ms); of that, reading the "
        << "back buffer " << fixed(ms("snapshot/readpixels" + suffix), 2) << " ms and writing the file "
        << fixed(ms("snapshot/writebmp" + suffix), 2) << " ms.\n";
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
    startRecording(scene, textures);
    bee()->draw();
    stopRecording();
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

}  // namespace

int main(int argc, char** argv) {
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
            registerFrame(frameName("bee", q, size), beeFrame, q, size);
            registerFrame(frameName("baseline", q, size), baselineFrame, q, size);
        }
        // The empty frame draws nothing, so one quality serves.
        registerFrame("frame/empty/" + size.name(), emptyFrame, MEDIUM, size);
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
