// armaton-trace: a ray-traced PNG picture of a ray file.
#include "cli/command_line.h"
#include "cli/program.h"
#include "files/paths.h"
#include "files/png_file.h"
#include "files/safe_save.h"
#include "trace/renderer.h"
#include "trace/scene_reader.h"
#include "trace/trace_options.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Renders shorter than this finish before a progress line would be any use.
constexpr double kProgressAfterSeconds = 1.0;

const ProgramInfo kProgram{"armaton-trace", ARMATON_VERSION, traceUsageLine(), traceHelpText};

int fail(const std::string& message) { return reportFailure(kProgram, message); }

int trace(const TraceCommand& command) {
    // Before the render, so a picture that cannot be saved costs no minutes of work.
    const std::string folder = folderOf(command.picturePath);
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return fail(command.picturePath + ": " + saveErrorMessage(SaveResult::CouldNotCreate) +
                    " (cannot write in " + folder + ")");

    Scene scene;
    std::string error;
    if (!readSceneFile(command.scenePath, scene, error)) return fail(error);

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
    const TracedPicture picture =
        traceScene(scene, command.trace, [&](double done) { progress.update(static_cast<long>(done * kSteps), kSteps); });
    progress.end();

    const SaveResult saved = writePNG(command.picturePath.c_str(), picture.width, picture.height, picture.rgb.data());
    if (saved != SaveResult::Saved) return fail(command.picturePath + ": " + saveErrorMessage(saved));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit then fails the write with an error we report, instead of a kill.
    signal(SIGXFSZ, SIG_IGN);
    return runProgram<TraceCommand>(kProgram, argc, argv, parseTraceCommand, trace);
}
