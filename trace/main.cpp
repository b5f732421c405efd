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

// Nothing is written while a picture is traced, so an interrupt then ends the program at
// once; one that comes while a picture is saved waits for the save, whole or not at all.
class InterruptWatch {
public:
    InterruptWatch() {
        std::thread([this] { watch(); }).detach();
    }
    // Frame done + 1 of total is being traced.
    void tracingFrame(long done, long total) {
        std::lock_guard<std::mutex> lock(mutex);
        tracing = true;
        framesDone = done;
        frameCount = total;
    }
    // Until the next frame an interrupt is the main thread's to report.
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
        std::fprintf(stderr, "armaton-trace: interrupted after frame %ld of %ld: the picture was not written\n",
                     framesDone, frameCount);
        std::fflush(stderr);
        _exit(128 + interruptSignal());
    }

    std::mutex mutex;
    bool tracing = true;
    long framesDone = 0;
    long frameCount = 1;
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
    TraceOptions options = command.trace;
    std::string error;
    if (gltf) {
        if (!file.read(command.scenePath, error)) return fail(error);
        if (!command.sizeGiven) {
            options.width = kGltfDefaultWidth;
            const double fileAspect = file.posedAt(0).camera.aspect;
            const double aspect = fileAspect > 0 ? fileAspect : 4.0 / 3.0;
            options.height = std::clamp(static_cast<int>(std::lround(kGltfDefaultWidth / aspect)), 1, kMaxTraceSide);
        }
        options.stratifyEveryCount = true;
    } else if (!readSceneFile(command.scenePath, scene, error)) {
        return fail(error);
    }

    // The renderer reports the share of each picture done; the line shows the run's share in
    // thousandths of a frame.
    constexpr long kSteps = 1000;
    const long total = command.frames.count();
    ProgressLine progress(
        !command.quiet && standardErrorIsTerminal(),
        [total](const ProgressFigures& f) {
            char text[96];
            if (total > 1)
                std::snprintf(text, sizeof text, "tracing frame %ld of %ld, %3.0f%%, %.0f s left",
                              std::min(total, f.done / kSteps + 1), total, 100.0 * f.done / f.total, f.secondsLeft);
            else
                std::snprintf(text, sizeof text, "tracing %3.0f%%, %.0f s left", 100.0 * f.done / f.total, f.secondsLeft);
            return std::string(text);
        },
        kProgressAfterSeconds);
    long done = 0;
    int status = 0;
    command.frames.forEach([&](long frame) {
        watch->tracingFrame(done, total);
        const TraceProgress report = [&](double share) {
            progress.update(done * kSteps + static_cast<long>(share * kSteps), total * kSteps);
        };
        // Frame k is the animation at (k - 1) / fps seconds, as armaton-render exports it.
        const double seconds = static_cast<double>(frame - 1) / command.fps;
        const TracedPicture picture =
            !gltf                 ? traceScene(scene, options, report)
            : command.shutter > 0 ? traceOpenShutter(file, seconds, command.shutter / command.fps, options, report)
                                  : tracePosedScene(file.posedAt(seconds), options, report);
        watch->saving();
        const std::string path = gltf ? framePath(command.picturePath, frame) : command.picturePath;
        const SaveResult saved = savePicture(path, picture);
        if (saved != SaveResult::Saved) {
            progress.end();
            status = fail(path + ": " + saveFailureText(saved));
            return false;
        }
        ++done;
        if (const int signal = interruptSignal()) {
            progress.end();
            std::fprintf(stderr, "armaton-trace: interrupted after frame %ld of %ld: %s is whole\n", done, total,
                         path.c_str());
            status = 128 + signal;
            return false;
        }
        return true;
    });
    progress.end();
    return status;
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
