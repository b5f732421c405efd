// armaton-trace: a ray-traced PNG picture of a glTF scene or a ray file.
#include "cli/command_line.h"
#include "cli/program.h"
#include "files/paths.h"
#include "files/png_file.h"
#include "files/safe_save.h"
#include "files/same_file.h"
#include "trace/gltf_scene.h"
#include "trace/path_shader.h"
#include "trace/renderer.h"
#include "trace/scene_reader.h"
#include "trace/trace_options.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Renders shorter than this finish before a progress line would be any use.
constexpr double kProgressAfterSeconds = 1.0;
// zlib's fastest level (with the Sub row filter), as armaton-render saves its frames: a small
// scene's picture is then not bound by its save.
constexpr int kPngCompression = 1;

const ProgramInfo kProgram{"armaton-trace", ARMATON_VERSION, traceUsageLine(), traceHelpText};

int fail(const std::string& message) { return reportFailure(kProgram, message); }

// Nothing is written while the picture is traced, so an interrupt then ends the program at
// once; one that comes while the picture is saved waits for the save, whole or not at all.
class InterruptWatch {
public:
    InterruptWatch() {
        std::thread([this] { watch(); }).detach();
    }
    // From here on an interrupt is the main thread's to report.
    void saving() {
        std::lock_guard<std::mutex> lock(mutex);
        tracing = false;
    }

private:
    void watch() {
        pollfd wake{interruptWakeFd(), POLLIN, 0};
        while (wake.fd >= 0 && poll(&wake, 1, -1) < 0) {
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (!tracing || interruptSignal() == 0) return;
        std::fprintf(stderr, "armaton-trace: interrupted after frame 0 of 1: the picture was not written\n");
        std::fflush(stderr);
        _exit(128 + interruptSignal());
    }

    std::mutex mutex;
    bool tracing = true;
};

// With an alpha channel when the background is transparent.
SaveResult savePicture(const std::string& path, const TracedPicture& picture) {
    if (picture.alpha.empty())
        return writePNG(path.c_str(), picture.width, picture.height, picture.rgb.data(), kPngCompression);
    std::vector<unsigned char> rgba(picture.alpha.size() * 4);
    for (size_t i = 0; i < picture.alpha.size(); ++i) {
        std::copy_n(&picture.rgb[i * 3], 3, &rgba[i * 4]);
        rgba[i * 4 + 3] = picture.alpha[i];
    }
    return writePNGWithAlpha(path.c_str(), picture.width, picture.height, rgba.data(), kPngCompression);
}

int traceAndSave(const TraceCommand& command) {
    // Before the render, so a picture that cannot be saved costs no minutes of work.
    const std::string folder = folderOf(command.picturePath);
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return fail(command.picturePath + ": " + saveErrorMessage(SaveResult::CouldNotCreate) +
                    " (cannot write in " + folder + ": " + std::strerror(errno) + ")");
    if (sameFile(command.scenePath, command.picturePath))
        return fail(command.picturePath + " is the scene " + command.scenePath + " itself: the picture needs another name");
    // Lives to the end: its thread may wake while the program exits.
    static InterruptWatch* const watch = new InterruptWatch;

    const bool gltf = isGltfScenePath(command.scenePath);
    Scene scene;
    GltfScene file;
    PosedScene posed;
    TraceOptions options = command.trace;
    std::string error;
    if (gltf) {
        if (!file.read(command.scenePath, error)) return fail(error);
        posed = file.posedAt(0);
        if (!command.sizeGiven) {
            options.width = kGltfDefaultWidth;
            const double aspect = posed.camera.aspect > 0 ? posed.camera.aspect : 4.0 / 3.0;
            options.height = std::clamp(static_cast<int>(std::lround(kGltfDefaultWidth / aspect)), 1, kMaxTraceSide);
        }
        options.stratifyEveryCount = true;
    } else if (!readSceneFile(command.scenePath, scene, error)) {
        return fail(error);
    }

    // The renderer reports the share of the picture done; the line shows it in thousandths.
    constexpr long kSteps = 1000;
    ProgressLine progress(
        !command.quiet && standardErrorIsTerminal(),
        [](const ProgressFigures& f) {
            char text[64];
            std::snprintf(text, sizeof text, "tracing %3.0f%%, %.0f s left", 100.0 * f.done / f.total, f.secondsLeft);
            return std::string(text);
        },
        kProgressAfterSeconds);
    const TraceProgress report = [&](double done) { progress.update(static_cast<long>(done * kSteps), kSteps); };
    const TracedPicture picture = gltf ? tracePosedScene(posed, options, report) : traceScene(scene, options, report);
    progress.end();

    watch->saving();
    const SaveResult saved = savePicture(command.picturePath, picture);
    if (saved != SaveResult::Saved) return fail(command.picturePath + ": " + saveFailureText(saved));
    if (const int signal = interruptSignal()) {
        std::fprintf(stderr, "armaton-trace: interrupted after frame 1 of 1: %s is whole\n", command.picturePath.c_str());
        return 128 + signal;
    }
    return 0;
}

int trace(const TraceCommand& command) {
    try {
        return traceAndSave(command);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit then fails the write with an error we report, instead of a kill.
    signal(SIGXFSZ, SIG_IGN);
    // SIGINT, SIGTERM and SIGHUP stop the trace; a picture being saved is saved whole first.
    catchInterrupts();
    return runProgram<TraceCommand>(kProgram, argc, argv, parseTraceCommand, trace);
}
