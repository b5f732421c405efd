#include "trace/trace_options.h"

#include "cli/command_line.h"
#include "cli/option_reader.h"

#include <cctype>

bool parseTraceCommand(int argc, char** argv, TraceCommand& command, std::string& error) {
    bool sceneGiven = false, pictureGiven = false;
    OptionReader args(argc, argv);
    while (args.next()) {
        const std::string& arg = args.argument();
        if (args.common(command) || args.size("--size", kMaxTraceSide, command.trace.width, command.trace.height) ||
            args.count("--samples", 1, kMaxSamples, command.trace.samples) ||
            args.count("--threads", 1, kMaxThreads, command.trace.threads))
            continue;
        const OptionNames output("--output", "-o");
        std::string backgroundText;
        if (args.text("--background", backgroundText)) {
            Background background;
            std::string why;
            if (!parseBackground("--background", backgroundText, background, why)) {
                args.fail(why);
            } else {
                command.trace.transparent = background.transparent;
                command.trace.background = {background.rgb[0] / 255.0, background.rgb[1] / 255.0, background.rgb[2] / 255.0};
            }
        } else if (pictureGiven && output.has(arg)) {
            args.fail("only one -o PICTURE.png");
        } else if (args.text(output, command.picturePath)) {
            if (command.picturePath.empty()) args.fail("-o wants a file name");
            pictureGiven = true;
        } else if (args.isOption()) {
            args.fail("unknown option '" + arg + "'");
        } else if (sceneGiven) {
            args.fail("one scene at a time: " + command.scenePath + " and " + arg);
        } else {
            command.scenePath = arg;
            sceneGiven = true;
        }
    }
    if (args.failed()) {
        error = args.error();
        return false;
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
    // Only PNG is written, so no other name may promise another format.
    std::string extension = command.picturePath.size() >= 4 ? command.picturePath.substr(command.picturePath.size() - 4) : "";
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png") {
        error = "-o " + command.picturePath + ": armaton-trace writes PNG pictures only, so the name must end in .png";
        return false;
    }
    return true;
}

const char* traceUsageLine() {
    return "usage: armaton-trace SCENE.ray -o PICTURE.png [--size WxH] [--samples N] [--threads N]\n"
           "                     [--background transparent|black|R,G,B] [--quiet]";
}

std::string traceHelpText() {
    return std::string(traceUsageLine()) + R"(

Ray-traces a scene saved by Save Raytracer File (or armaton-render -o pose.ray) into a
PNG picture: the file's camera, one shadow ray to each directional light, Lambert
diffuse lighting plus the materials' ambient colour lit at a fixed level of 0.2.

  -o PICTURE.png   where the picture goes (a .png name, not the scene itself); it is
                   written only when the whole render succeeds, and an earlier file
                   there stays as it was until then
  --size WxH       picture size in pixels (default 1024x768, at most 8192 a side)
  --samples N      jittered samples per pixel (default 1: one through each pixel's
                   centre); the same picture for the same arguments every time
  --threads N      threads to render with (default: one per core); it never changes
                   the picture
  --background B   what rays that meet nothing show: transparent (the PNG gets an alpha
                   channel), black or R,G,B with each 0-255 (default black)
  --quiet          no progress line (it is only shown on a terminal, for renders
                   longer than a second)
  --help, --version

Exit status: 0 done, 1 a failure (one line on stderr: a scene error reads
FILE:LINE:COLUMN: what was expected), 2 a usage error, 128 + N interrupted by
signal N (SIGINT, SIGTERM or SIGHUP stop a trace at once with nothing written; a
picture being saved is saved whole first).
)";
}
