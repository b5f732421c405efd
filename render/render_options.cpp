#include "render/render_options.h"

#include "cli/command_line.h"

#include <algorithm>
#include <cctype>

namespace {

bool parseFrames(const std::string& text, long& first, long& last, std::string& error) {
    const size_t dash = text.find('-');
    const std::string a = text.substr(0, dash);
    const std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
    if (!parseWholeNumber(a, 1, kMaxFrame, first) || !parseWholeNumber(b, 1, kMaxFrame, last)) {
        error = "--frames wants A-B with frames counted from 1 (at most " + std::to_string(kMaxFrame) +
                "), not '" + text + "'";
        return false;
    }
    if (first > last) {
        error = "--frames " + text + ": the first frame comes after the last";
        return false;
    }
    return true;
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool parseOutput(const std::string& pattern, OutputPattern& output, std::string& error) {
    const std::string name = fileNameOf(pattern);
    if (pattern.substr(0, pattern.size() - name.size()).find('#') != std::string::npos) {
        error = "-o " + pattern + ": the frame number ('#') belongs in the file name, not the folder";
        return false;
    }
    const size_t run = name.find('#');
    if (run != std::string::npos) {
        const size_t end = name.find_first_not_of('#', run);
        if (end != std::string::npos && name.find('#', end) != std::string::npos) {
            error = "-o " + pattern + ": only one run of '#' may stand for the frame number";
            return false;
        }
    }
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") output.kind = OutputKind::Png;
    else if (extension == ".bmp") output.kind = OutputKind::Bmp;
    else if (extension == ".ray") output.kind = OutputKind::Ray;
    else if (extension == ".pos") output.kind = OutputKind::Pose;
    else if (extension == ".mp4" || extension == ".webm" || extension == ".gif") {
        output.kind = OutputKind::Film;
        output.film = extension == ".mp4" ? FilmKind::Mp4 : extension == ".webm" ? FilmKind::Webm : FilmKind::Gif;
        if (run != std::string::npos) {
            error = "-o " + pattern + ": a film holds every frame of the run in one file, so its name has no '#'";
            return false;
        }
    } else {
        error = "-o " + pattern + ": the extension must be .png, .bmp, .ray, .pos, .mp4, .webm or .gif";
        return false;
    }
    output.pattern = pattern;
    return true;
}

template <typename T>
bool pickName(const std::string& option, const std::string& text,
              std::initializer_list<std::pair<const char*, T>> names, T& value, std::string& error) {
    std::string all;
    for (const auto& [name, v] : names) {
        if (text == name) {
            value = v;
            return true;
        }
        all += all.empty() ? name : std::string("|") + name;
    }
    error = option + " wants " + all + ", not '" + text + "'";
    return false;
}

}  // namespace

bool parseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error) {
    bool framesGiven = false;
    ArgumentScanner scanner(argc, argv);
    while (scanner.next()) {
        const std::string& arg = scanner.name();
        std::string text;
        if (arg == "--help" || arg == "-h") {
            if (!scanner.noValue(error)) return false;
            options.help = true;
        } else if (arg == "--version") {
            if (!scanner.noValue(error)) return false;
            options.version = true;
        } else if (arg == "--quiet" || arg == "-q") {
            if (!scanner.noValue(error)) return false;
            options.quiet = true;
        } else if (arg == "--animate") {
            if (!scanner.noValue(error)) return false;
            options.animate = true;
        } else if (arg == "--pose") {
            if (!scanner.value(text, error)) return false;
            options.posePath = text;
        } else if (arg == "--textures") {
            if (!scanner.value(text, error)) return false;
            options.textureFolder = text;
        } else if (arg == "--size") {
            if (!scanner.value(text, error) ||
                !parsePictureSize(arg, text, kMaxPictureSide, options.width, options.height, error))
                return false;
        } else if (arg == "--quality") {
            if (!scanner.value(text, error) ||
                !pickName<Quality>(arg, text, {{"high", HIGH}, {"medium", MEDIUM}, {"low", LOW}, {"poor", POOR}},
                                   options.quality, error))
                return false;
        } else if (arg == "--mode") {
            if (!scanner.value(text, error) ||
                !pickName<DrawMode>(arg, text, {{"normal", NORMAL}, {"flat", FLATSHADE}, {"wireframe", WIREFRAME}},
                                    options.mode, error))
                return false;
        } else if (arg == "--frames") {
            if (!scanner.value(text, error) || !parseFrames(text, options.firstFrame, options.lastFrame, error))
                return false;
            framesGiven = true;
        } else if (arg == "--fps") {
            long fps = 0;
            if (!scanner.value(text, error)) return false;
            if (!parseWholeNumber(text, 1, kMaxFilmRate, fps)) {
                error = "--fps wants frames a second from 1 to " + std::to_string(kMaxFilmRate) + ", not '" + text + "'";
                return false;
            }
            options.fps = static_cast<int>(fps);
        } else if (arg == "--crf") {
            long crf = 0;
            if (!scanner.value(text, error)) return false;
            if (!parseWholeNumber(text, 0, kMaxCrf, crf)) {
                error = "--crf wants a quality from 0 (best) to " + std::to_string(kMaxCrf) + " (worst), not '" + text + "'";
                return false;
            }
            options.crf = static_cast<int>(crf);
        } else if (arg == "--samples") {
            long samples = 0;
            if (!scanner.value(text, error)) return false;
            if (!parseWholeNumber(text, 1, 16, samples) || (samples & (samples - 1)) != 0) {
                error = "--samples wants 1, 2, 4, 8 or 16, not '" + text + "'";
                return false;
            }
            options.samples = static_cast<int>(samples);
        } else if (arg == "--background") {
            if (!scanner.value(text, error) || !parseBackground(arg, text, options.background, error)) return false;
        } else if (arg == "-o" || arg == "--output") {
            OutputPattern output;
            if (!scanner.value(text, error) || !parseOutput(text, output, error)) return false;
            options.outputs.push_back(output);
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (options.help || options.version) return true;
    if (framesGiven && !options.animate) {
        error = "--frames needs --animate: without it there is one frame, the pose";
        return false;
    }
    if (options.outputs.empty()) {
        error = "nothing to write: give at least one -o PATTERN";
        return false;
    }
    if (options.background.transparent) {
        for (const OutputPattern& output : options.outputs) {
            const bool noAlpha = output.kind == OutputKind::Bmp || (output.kind == OutputKind::Film && output.film == FilmKind::Mp4);
            if (noAlpha) {
                error = "-o " + output.pattern + ": this format has no alpha channel for --background transparent";
                return false;
            }
        }
    }
    if (options.firstFrame != options.lastFrame) {
        for (const OutputPattern& output : options.outputs) {
            if (output.kind != OutputKind::Film && fileNameOf(output.pattern).find('#') == std::string::npos) {
                error = "-o " + output.pattern + ": a range of frames needs a '#' run for the frame number";
                return false;
            }
        }
    }
    return true;
}

std::string framePath(const std::string& pattern, long frame) {
    const size_t slash = pattern.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t run = pattern.find('#', nameStart);
    if (run == std::string::npos) return pattern;
    size_t end = pattern.find_first_not_of('#', run);
    if (end == std::string::npos) end = pattern.size();
    std::string number = std::to_string(frame);
    if (number.size() < end - run) number.insert(0, end - run - number.size(), '0');
    return pattern.substr(0, run) + number + pattern.substr(end);
}

int filmRate(const RenderOptions& options, std::optional<int> sourceRate) {
    if (options.fps) return *options.fps;
    return sourceRate.value_or(kDefaultFilmRate);
}

const char* usageLine() {
    return "usage: armaton-render [--pose FILE] [--textures DIR] [--size WxH] [--quality high|medium|low|poor]\n"
           "                      [--mode normal|flat|wireframe] [--animate --frames A-B] [--quiet]\n"
           "                      [--samples N] [--background transparent|black|R,G,B] [--fps N] [--crf N]\n"
           "                      -o PATTERN [-o PATTERN ...]";
}

std::string helpText() {
    return std::string(usageLine()) + R"(

Draws the bee offscreen, with no display (EGL), and writes each frame's files.

  --pose FILE      start from a position file (default: the starting pose and camera)
  --textures DIR   read bee.bmp, eye.bmp, happy.bmp, sad.bmp and surprise.bmp from DIR
                   (default: the current folder; when it holds none of them, the
                   installed ones in ../share/armaton beside this program)
  --size WxH       picture size in pixels (default 340x296, at most 8192 a side)
  --quality Q      high, medium, low or poor (default medium)
  --mode M         normal, flat or wireframe (default normal)
  --animate        the bee animates as with Animate > Enable from the start
  --frames A-B     with --animate: frames A to B; frame k is the k-th draw, from 1
                   (default 1-1). Any range gives the same files as its parts.
  -o PATTERN       write each frame to PATTERN; repeatable. The extension picks the file:
                   .png picture, .bmp picture, .ray ray-tracer scene, .pos pose and camera.
                   A run of '#' becomes the zero-padded frame number (bee_####.png);
                   a pattern without one is only for a single frame.
                   .mp4 (H.264), .webm (VP9) and .gif are films of every frame of the run,
                   one file with no '#'; an odd size gets one more row or column of the
                   background.
  --samples N      1, 2, 4, 8 or 16 samples a pixel; more smooths the edges (default 1)
  --background B   transparent, black or R,G,B with each 0-255 (default black). A
                   transparent one is kept by .png, .webm and .gif; .mp4 and .bmp refuse it.
  --fps N          a film's frames a second, 1-240 (default 40, the bee's own speed)
  --crf N          an .mp4's or .webm's quality, 0 best to 51 worst (default 18)
  --quiet          no progress line (it is only shown when stderr is a terminal)
  --help, --version

Exit status: 0 done, 1 a failure (one line on stderr), 2 a usage error.

Examples:
  armaton-render --pose happy.pos -o happy.png
  armaton-render --animate --frames 1-190 -o bee.mp4
  armaton-render --animate --frames 1-190 --samples 4 --background transparent -o bee.webm
  armaton-render --animate --frames 1-380 --size 640x480 -o frames/bee_####.png -o frames/bee_####.ray
  # the same frames over four cores, then over two machines sharing the folder:
  parallel -j4 armaton-render --animate --frames {} -o frames/bee_####.png ::: 1-95 96-190 191-285 286-380
  parallel --sshlogin 4/:,4/user@farm1 --workdir . armaton-render --animate --frames {} \
      -o frames/bee_####.png ::: 1-95 96-190 191-285 286-380
)";
}
