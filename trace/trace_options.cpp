#include "trace/trace_options.h"

#include "cli/command_line.h"

bool parseTraceCommand(int argc, char** argv, TraceCommand& command, std::string& error) {
    bool sceneGiven = false, pictureGiven = false;
    ArgumentScanner args(argc, argv);
    while (args.next()) {
        const std::string& arg = args.name();
        auto count = [&](const char* name, long high, int& out) {
            std::string text;
            if (!args.value(text, error)) return false;
            long n = 0;
            if (!parseWholeNumber(text, 1, high, n)) {
                error = std::string(name) + " wants a whole number from 1 to " + std::to_string(high) + ", not '" +
                        text + "'";
                return false;
            }
            out = static_cast<int>(n);
            return true;
        };

        if (arg == "--help" || arg == "-h") {
            if (!args.noValue(error)) return false;
            command.help = true;
        } else if (arg == "--version") {
            if (!args.noValue(error)) return false;
            command.version = true;
        } else if (arg == "--quiet" || arg == "-q") {
            if (!args.noValue(error)) return false;
            command.quiet = true;
        } else if (arg == "-o" || arg == "--output") {
            if (pictureGiven) {
                error = "only one -o PICTURE.png";
                return false;
            }
            if (!args.value(command.picturePath, error)) return false;
            if (command.picturePath.empty()) {
                error = "-o wants a file name";
                return false;
            }
            pictureGiven = true;
        } else if (arg == "--size") {
            std::string text;
            if (!args.value(text, error) ||
                !parsePictureSize(arg, text, kMaxTraceSide, command.trace.width, command.trace.height, error))
                return false;
        } else if (arg == "--samples") {
            if (!count("--samples", kMaxSamples, command.trace.samples)) return false;
        } else if (arg == "--threads") {
            if (!count("--threads", kMaxThreads, command.trace.threads)) return false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            if (sceneGiven) {
                error = "one scene at a time: " + command.scenePath + " and " + arg;
                return false;
            }
            command.scenePath = arg;
            sceneGiven = true;
        }
    }
    if (command.help || command.version) return true;
    if (!sceneGiven) {
        error = "no scene file given";
        return false;
    }
    if (!pictureGiven) {
        error = "no picture given: -o PICTURE.png";
        return false;
    }
    return true;
}

const char* traceUsageLine() {
    return "usage: armaton-trace SCENE.ray -o PICTURE.png [--size WxH] [--samples N] [--threads N] [--quiet]";
}

std::string traceHelpText() {
    return std::string(traceUsageLine()) + R"(

Ray-traces a scene saved by Save Raytracer File (or armaton-render -o pose.ray) into a
PNG picture: the file's camera, one shadow ray to each directional light, Lambert
diffuse lighting plus the materials' ambient colour lit at a fixed level of 0.2.

  -o PICTURE.png   where the picture goes; it is written only when the whole render
                   succeeds, and an earlier file there stays as it was until then
  --size WxH       picture size in pixels (default 1024x768, at most 8192 a side)
  --samples N      jittered samples per pixel (default 1: one through each pixel's
                   centre); the same picture for the same arguments every time
  --threads N      threads to render with (default: one per core); it never changes
                   the picture
  --quiet          no progress line (it is only shown on a terminal, for renders
                   longer than a second)
  --help, --version

Exit status: 0 done, 1 a failure (one line on stderr: a scene error reads
FILE:LINE:COLUMN: what was expected), 2 a usage error.
)";
}
