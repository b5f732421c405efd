#include "trace/trace_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

// Digits only, within [low, high]: no sign, no spaces, no suffix.
bool parseCount(const std::string& text, long low, long high, long& value) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

bool parseSize(const std::string& text, int& width, int& height, std::string& error) {
    const size_t x = text.find('x');
    long w = 0, h = 0;
    if (x == std::string::npos || !parseCount(text.substr(0, x), 1, kMaxTraceSide, w) ||
        !parseCount(text.substr(x + 1), 1, kMaxTraceSide, h)) {
        error = "--size wants WxH, each from 1 to " + std::to_string(kMaxTraceSide) + ", not '" + text + "'";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

bool parseTraceCommand(int argc, char** argv, TraceCommand& command, std::string& error) {
    bool sceneGiven = false, pictureGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // --option=value as well as --option value
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            hasValue = true;
        }
        auto takesValue = [&](std::string& out) {
            if (hasValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto noValue = [&] {
            if (hasValue) error = arg + " takes no value";
            return !hasValue;
        };
        auto count = [&](const char* name, long high, int& out) {
            std::string text;
            if (!takesValue(text)) return false;
            long n = 0;
            if (!parseCount(text, 1, high, n)) {
                error = std::string(name) + " wants a whole number from 1 to " + std::to_string(high) + ", not '" +
                        text + "'";
                return false;
            }
            out = static_cast<int>(n);
            return true;
        };

        if (arg == "--help" || arg == "-h") {
            if (!noValue()) return false;
            command.help = true;
        } else if (arg == "--version") {
            if (!noValue()) return false;
            command.version = true;
        } else if (arg == "--quiet" || arg == "-q") {
            if (!noValue()) return false;
            command.quiet = true;
        } else if (arg == "-o" || arg == "--output") {
            if (pictureGiven) {
                error = "only one -o PICTURE.png";
                return false;
            }
            if (!takesValue(command.picturePath)) return false;
            if (command.picturePath.empty()) {
                error = "-o wants a file name";
                return false;
            }
            pictureGiven = true;
        } else if (arg == "--size") {
            std::string text;
            if (!takesValue(text) || !parseSize(text, command.trace.width, command.trace.height, error)) return false;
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
