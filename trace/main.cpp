// armaton-trace: a ray-traced PNG picture of a ray file.
#include "files/png_file.h"
#include "files/safe_save.h"
#include "trace/renderer.h"
#include "trace/scene.h"
#include "trace/trace_options.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Renders shorter than this finish before a progress line would be any use.
constexpr double kProgressAfterSeconds = 1.0;

int fail(const std::string& message) {
    std::fprintf(stderr, "armaton-trace: %s\n", message.c_str());
    return 1;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// One stderr line updated in place: the share done and the time left.
class ProgressLine {
public:
    explicit ProgressLine(bool shown) : shown(shown), start(std::chrono::steady_clock::now()) {}

    void update(double done) {
        if (!shown) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < kProgressAfterSeconds) return;
        const double left = done > 0 ? seconds * (1 - done) / done : 0;
        // \r returns to the line's start and \033[K clears what a longer line left behind.
        std::fprintf(stderr, "\rtracing %3.0f%%, %.0f s left\033[K", done * 100, left);
        std::fflush(stderr);
        printed = true;
    }

    void end() {
        if (printed) std::fputc('\n', stderr);
    }

private:
    bool shown;
    std::chrono::steady_clock::time_point start;
    bool printed = false;
};

int trace(const TraceCommand& command) {
    // Before the render, so a picture that cannot be saved costs no minutes of work.
    const std::string folder = folderOf(command.picturePath);
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return fail(command.picturePath + ": " + saveErrorMessage(SaveResult::CouldNotCreate) +
                    " (cannot write in " + folder + ")");

    Scene scene;
    std::string error;
    if (!readSceneFile(command.scenePath, scene, error)) return fail(error);

    ProgressLine progress(!command.quiet && isatty(STDERR_FILENO));
    const TracedPicture picture =
        traceScene(scene, command.trace, [&](double done) { progress.update(done); });
    progress.end();

    const SaveResult saved = writePNG(command.picturePath.c_str(), picture.width, picture.height, picture.rgb.data());
    if (saved != SaveResult::Saved) return fail(command.picturePath + ": " + saveErrorMessage(saved));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit then fails the write with an error we report, instead of a kill.
    signal(SIGXFSZ, SIG_IGN);

    TraceCommand command;
    std::string error;
    if (!parseTraceCommand(argc, argv, command, error)) {
        std::fprintf(stderr, "armaton-trace: %s\n%s\n", error.c_str(), traceUsageLine());
        return 2;
    }
    if (command.help) {
        std::fputs(traceHelpText().c_str(), stdout);
        return 0;
    }
    if (command.version) {
        std::printf("armaton-trace %s\n", ARMATON_VERSION);
        return 0;
    }
    return trace(command);
}
