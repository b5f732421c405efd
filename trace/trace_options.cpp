/*
 * Turns the tracer's arguments into a TraceCommand and holds its usage and help texts. Parsing has
 * two stages: a loop offers each argument to one option reader after another until one takes it,
 * then checks that need the whole command line run in a fixed order. Values go straight into the
 * command as they are read, so its contents count only when parsing returns true. Problems met in
 * the loop are kept in the OptionReader and copied to the caller's error string after it; later
 * checks write that string themselves.
 */
#include "trace/trace_options.h"

#include "cli/command_line.h"
#include "cli/option_reader.h"
#include "files/paths.h"
#include "files/paths.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// %g keeps range messages short: 90 prints as "90", where std::to_string would give "90.000000".
std::string shortNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A decimal number from low to high (above low when open), the whole text.
bool realNumber(OptionReader& args, const char* name, double low, double high, bool openLow, double& out) {
    std::string text;
    // False means the argument is not this option, so the caller's || chain tries the next reader.
    // Every later return is true, even after a bad value, which stops the chain; out is written
    // only when the value fits.
    if (!args.text(name, text)) return false;
    if (args.failed()) return true;
    char* end = nullptr;
    // strtod skips leading spaces and reads empty text as 0 with nothing left over, so both cases
    // are turned into NAN here, which the finite test below refuses.
    const double value = text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ? NAN : std::strtod(text.c_str(), &end);
    // The end test refuses trailing text: "5deg" stops at the 'd'. The finite test refuses "inf",
    // "nan" and overflow such as "1e999". With openLow the low bound itself is out, so --focus 0
    // fails while --aperture 0 passes.
    const bool fits = std::isfinite(value) && end != nullptr && *end == '\0' && (openLow ? value > low : value >= low) &&
                      value <= high;
    if (!fits) {
        // A high of 1e300 stands for no upper limit and is left out of the message: --light-size
        // reads "from 0 to 90", --focus "above 0" and --aperture "of 0 or more".
        const std::string range = high < 1e300 ? "from " + shortNumber(low) + " to " + shortNumber(high)
                                  : openLow      ? "above " + shortNumber(low)
                                                 : "of " + shortNumber(low) + " or more";
        args.fail(std::string(name) + " wants a number " + range + ", not '" + text + "'");
        return true;
    }
    out = value;
    return true;
}

}  // namespace

bool isGltfScenePath(const std::string& path) {
    const std::string extension = extensionOf(path);
    return extension == ".glb" || extension == ".gltf";
}

bool parseTraceCommand(int argc, char** argv, TraceCommand& command, std::string& error) {
    bool sceneGiven = false, pictureGiven = false;
    OptionReader args(argc, argv);
    while (args.next()) {
        const std::string& arg = args.argument();
        // The flag tells a size that was asked for from the defaults already in width and height.
        if (args.size("--size", kMaxTraceSide, command.trace.width, command.trace.height)) {
            command.sizeGiven = true;
            continue;
        }
        // Options that suit both kinds of scene are tried first, before the argument can be listed
        // in gltfOnly.
        if (args.common(command) || args.count("--samples", 1, kMaxSamples, command.trace.samples) ||
            args.count("--threads", 1, kMaxThreads, command.trace.threads))
            continue;
        // The argument is listed before it is known to be a glTF option. Each continue below
        // leaves it there; if no reader takes it, the resize further down removes it again. So
        // "--fps" stays listed, while "-o" is added and dropped within the same pass. A new
        // glTF-only option must be read between these two points.
        const size_t given = command.gltfOnly.size();
        command.gltfOnly.push_back(arg);
        long seed = 0;
        if (realNumber(args, "--light-size", 0, 90, false, command.trace.lightSizeDegrees) ||
            args.count("--bounces", 0, kMaxBounces, command.trace.bounces) ||
            realNumber(args, "--aperture", 0, 1e300, false, command.trace.aperture) ||
            realNumber(args, "--focus", 0, 1e300, true, command.trace.focus) ||
            realNumber(args, "--shutter", 0, 1, false, command.shutter))
            continue;
        std::string frameText;
        if (args.text("--frames", frameText)) {
            std::string why;
            // The list is parsed only if its text was read without failure.
            if (!args.failed() && !parseFrameList(frameText, kMaxFrame, command.frames, why)) args.fail(why);
            command.framesGiven = true;
            continue;
        }
        if (args.count("--fps", 1, kMaxTraceFps, command.fps, "frames a second")) continue;
        // The limit is 2^31 - 1, which fits a long even where that has 32 bits; as the range has
        // no negatives, the cast to unsigned keeps the value.
        if (args.count("--seed", 0L, 2147483647L, seed)) {
            command.trace.seed = static_cast<uint64_t>(seed);
            continue;
        }
        command.gltfOnly.resize(given);
        const OptionNames output("--output", "-o");
        std::string backgroundText;
        if (args.text("--background", backgroundText)) {
            Background background;
            std::string why;
            if (!parseBackground("--background", backgroundText, background, why)) {
                args.fail(why);
            } else {
                command.trace.transparent = background.transparent;
                // Channels of 0-255 become 0-1: 255 gives 1 and 51 gives 0.2.
                command.trace.background = {background.rgb[0] / 255.0, background.rgb[1] / 255.0, background.rgb[2] / 255.0};
            }
        } else if (pictureGiven && output.has(arg)) {
            // Tested before the branch that reads -o, so a second picture is refused instead of
            // replacing the first path.
            args.fail("only one -o PICTURE.png");
        } else if (args.text(output, command.picturePath)) {
            if (command.picturePath.empty()) args.fail("-o wants a file name");
            pictureGiven = true;
        } else if (args.isOption()) {
            // Known options have been taken by now, so whatever still looks like an option is
            // unknown, and anything else is the scene.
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
    // Help and version need no scene or picture, so this comes before those checks; the caller
    // must look at these flags before using the paths. A bad option still wins over --help, as
    // failures are returned first.
    if (command.help || command.version) return true;
    if (!sceneGiven) {
        error = "no scene file given";
        return false;
    }
    if (!pictureGiven) {
        error = "no picture given: -o PICTURE.png";
        return false;
    }
    // This waits until the loop is over because options may come before the scene: "--fps 30
    // bee.ray" is refused only once the scene's name is known. The message names the first such
    // option given.
    if (!isGltfScenePath(command.scenePath) && !command.gltfOnly.empty()) {
        error = command.gltfOnly.front() + " applies to glTF scenes (.glb, .gltf) only, not to " + command.scenePath;
        return false;
    }
    // A glTF scene's frames are named by a '#' pattern; a ray file's picture by its name as given.
    const size_t hash = isGltfScenePath(command.scenePath) ? command.picturePath.find('#') : std::string::npos;
    // The subtraction gives the index where the file name starts. For "out#/bee.png" that is 12 -
    // 7 = 5, and the '#' at 3 lies before it, so it is refused. As find returns the first '#', one
    // in the folder is caught even when the name has its own.
    if (hash != std::string::npos && hash < command.picturePath.size() - fileNameOf(command.picturePath).size()) {
        error = "-o " + command.picturePath + ": the frame number ('#') belongs in the file name, not the folder";
        return false;
    }
    // Without a '#' several frames would share one file name; a single frame may use a plain name.
    if (command.frames.count() > 1 && hash == std::string::npos) {
        error = "-o " + command.picturePath + ": " + std::to_string(command.frames.count()) +
                " frames need a run of '#' in the picture's name for the frame number (bee_####.png)";
        return false;
    }
    // Only PNG is written, so no other name may promise another format.
    if (extensionOf(command.picturePath) != ".png") {
        error = "-o " + command.picturePath + ": armaton-trace writes PNG pictures only, so the name must end in .png";
        return false;
    }
    return true;
}

const char* traceUsageLine() {
    return "usage: armaton-trace SCENE.glb|SCENE.gltf|SCENE.ray -o PICTURE.png [--size WxH] [--samples N]\n"
           "                     [--threads N] [--background transparent|black|R,G,B] [--quiet]\n"
           "                     [--light-size DEG] [--bounces N] [--aperture R] [--focus D] [--seed N]\n"
           "                     [--frames LIST] [--fps N]";
}

std::string traceHelpText() {
    // The raw string is printed exactly as laid out here. Its limits and defaults are typed by
    // hand, so a change to kMaxTraceSide (8192), kGltfDefaultWidth (340) or the ranges in the
    // parser must be repeated in it.
    return std::string(traceUsageLine()) + R"(

Ray-traces a scene into a PNG picture.

A glTF scene (armaton-render -o pose.glb, or Export glTF) is traced from the file's
camera with its meshes, smooth normals, base colours and textures (bilinear, wrapped as
the file's sampler says), the wings' alpha and its directional lights: each light a
distant disc whose soft shadows are sampled, a uniform sky at the program's ambient
level of 0.2 for what the lights miss, and light bounced between the surfaces.

A ray file (Save Raytracer File, or armaton-render -o pose.ray) is traced as before:
the file's camera, one shadow ray to each directional light, Lambert diffuse lighting
plus the materials' ambient colour lit at a fixed level of 0.2.

  -o PICTURE.png   where the picture goes (a .png name, not the scene itself); it is
                   written only when the whole render succeeds, and an earlier file
                   there stays as it was until then
  --size WxH       picture size in pixels (default: a glTF scene's camera aspect at
                   340 wide, a ray file's 1024x768; at most 8192 a side)
  --samples N      samples per pixel (default 1: one through each pixel's centre),
                   stratified; the same picture for the same arguments every time
  --threads N      threads to render with (default: one per core this process may run
                   on, as taskset or a batch system sets them); it never changes the picture
  --background B   what rays that meet nothing show: transparent (the PNG gets an alpha
                   channel, the share of each pixel covered), black or R,G,B with each
                   0-255 (default black)
  --quiet          no progress line (it is only shown on a terminal, for renders
                   longer than a second)
  --help, --version

glTF scenes only:
  --light-size DEG each light's angular diameter, 0 to 90 degrees (default 5; 0 gives
                   hard shadows)
  --bounces N      diffuse bounces always followed (default 2); longer paths go on by
                   Russian roulette
  --aperture R     the lens radius in scene units, for depth of field (default 0: sharp
                   everywhere)
  --focus D        the distance in focus (default: to the middle of the scene)
  --seed N         the random choices' seed (default 0): the same seed gives the same
                   picture on any number of threads
  --frames LIST    trace these frames of the file's animation: A-B, A, A-BxS (every S-th)
                   or a rising list of these (1,5,9-12); frame k is the animation at
                   (k - 1) / fps seconds, as armaton-render writes it, into -o with its run
                   of '#' replaced by the zero-padded frame number (bee_####.png)
  --fps N          the animation's frames a second (default 40)
  --shutter S      motion blur: the shutter stays open this share of a frame, 0 to 1
                   (default 0), the scene posed at up to 16 moments within it

Exit status: 0 done, 1 a failure (one line on stderr naming the file: a ray file's
error reads FILE:LINE:COLUMN: what was expected), 2 a usage error, 128 + N
interrupted by signal N (SIGINT, SIGTERM or SIGHUP stop a trace at once with nothing
written; a picture being saved is saved whole first).
)";
}
