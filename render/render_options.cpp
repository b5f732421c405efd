/*
 * Reads the arguments of armaton-render into one RenderOptions and turns down combinations it
 * cannot serve, with the reason in an error string. parseRenderOptions first stores what each
 * argument says, then checks the arguments against each other in stages; the frame list is settled
 * before the patterns, because a pattern is measured against the highest frame number. A run posed
 * from a keyframe file may learn its frames only after parsing, so useKeyFrames fills them in and
 * checks the patterns again. frameOutputs and filmRate answer questions about finished options:
 * which files one frame writes, and how fast a film plays. The usage and help texts are prose the
 * parser does not consult, so a new option has to be added to both.
 */
#include "render/render_options.h"

#include "cli/command_line.h"
#include "cli/option_reader.h"
#include "files/paths.h"
#include "render/dataset_output.h"

#include <algorithm>
#include <cctype>

namespace {

// Sorts one -o pattern into its kind by extension, after checking where its '#' stands. On a
// refusal the error is set and output may be half filled: the kind can already be there, while the
// pattern is stored only on success.
bool parseOutput(const std::string& pattern, OutputPattern& output, std::string& error) {
    const std::string name = fileNameOf(pattern);
    // The folder is what is left when the name is cut from the end. For "run#1/bee_##.png" the
    // name takes 10 of the 16 characters, and the first 6, "run#1/", hold a '#', so the pattern is
    // refused.
    if (pattern.substr(0, pattern.size() - name.size()).find('#') != std::string::npos) {
        error = "-o " + pattern + ": the frame number ('#') belongs in the file name, not the folder";
        return false;
    }
    const size_t run = name.find('#');
    if (run != std::string::npos) {
        // Finds the first character past the run and looks for another '#' from there. In
        // "a_##_b#.png" the run starts at 2 and ends at 4, and the search from 4 finds the '#' at
        // 6, so the pattern is refused; "a_##.png" finds none and passes.
        const size_t end = name.find_first_not_of('#', run);
        if (end != std::string::npos && name.find('#', end) != std::string::npos) {
            error = "-o " + pattern + ": only one run of '#' may stand for the frame number";
            return false;
        }
    }
    const std::string extension = extensionOf(name);
    if (extension == ".png") output.kind = OutputKind::Png;
    else if (extension == ".bmp") output.kind = OutputKind::Bmp;
    else if (extension == ".ray") output.kind = OutputKind::Ray;
    else if (extension == ".pos") output.kind = OutputKind::Pose;
    else if (extension == ".mp4" || extension == ".webm" || extension == ".gif") {
        output.kind = OutputKind::Film;
        // Whatever is neither .mp4 nor .webm becomes Gif here, which holds only because the
        // condition above lets in three extensions. Another film extension needs its own case in
        // both places.
        output.film = extension == ".mp4" ? FilmKind::Mp4 : extension == ".webm" ? FilmKind::Webm : FilmKind::Gif;
        if (run != std::string::npos) {
            error = "-o " + pattern + ": a film holds every frame of the run in one file, so its name has no '#'";
            return false;
        }
    } else if (extension == ".glb" || extension == ".gltf") {
        output.kind = OutputKind::Gltf;
        if (run != std::string::npos) {
            error = "-o " + pattern + ": a glTF file holds the whole animation in one file, so its name has no '#'";
            return false;
        }
    } else {
        error = "-o " + pattern + ": the extension must be .png, .bmp, .ray, .pos, .mp4, .webm, .gif, .glb or .gltf";
        return false;
    }
    output.pattern = pattern;
    return true;
}

// Every frame number must fill the '#' run, padded with zeros, or the files would no longer
// sort in frame order (a_99 after a_100).
bool checkFrameRuns(const RenderOptions& options, std::string& error) {
    // The frame list rises, so its last number is the highest and has the most digits; a run wide
    // enough for it is wide enough for the others.
    const size_t digits = std::to_string(options.frames.last()).size();
    for (const OutputPattern& output : options.outputs) {
        if (output.kind == OutputKind::Dataset) continue;  // six digits, or as many as the number needs
        const std::string name = fileNameOf(output.pattern);
        const size_t run = name.find('#');
        // Films and glTF files leave here, as parseOutput lets no '#' into their names, and so
        // does a plain name meant for a single frame.
        if (run == std::string::npos) continue;
        const size_t end = name.find_first_not_of('#', run);
        // For "bee_##.png" the run starts at 4 and ends at 6, a length of 2. Frame 190 needs 3
        // digits, so the pattern is refused; with frame 99 as the last it would pass.
        const size_t length = (end == std::string::npos ? name.size() : end) - run;
        if (length < digits) {
            error = "-o " + output.pattern + ": frame " + std::to_string(options.frames.last()) + " needs a run of " +
                    std::to_string(digits) + " '#', so the files sort in frame order";
            return false;
        }
    }
    return true;
}

// Declared ahead because parseRenderOptions and useKeyFrames call it before its body appears. The
// body sits in a second unnamed namespace further down, which within one source file is the same
// namespace as this one.
bool checkPatterns(const RenderOptions& options, std::string& error);

// The first dataset among the outputs, or null without one. The pointer leads into
// options.outputs, so it holds only until that vector changes.
const OutputPattern* datasetOf(const RenderOptions& options) {
    for (const OutputPattern& output : options.outputs)
        if (output.kind == OutputKind::Dataset) return &output;
    return nullptr;
}

// Checks the options that belong to --dataset, --merge and --random-poses. It reads
// options.framesGiven, so the caller must have set that field first.
bool checkDatasetOptions(const RenderOptions& options, std::string& error) {
    const OutputPattern* dataset = datasetOf(options);
    if (std::count_if(options.outputs.begin(), options.outputs.end(),
                      [](const OutputPattern& output) { return output.kind == OutputKind::Dataset; }) > 1) {
        error = "give one --dataset DIR";
        return false;
    }
    // A count of 0 stands for --random-poses not given. When both dependent options are there
    // without it, the message names --random-camera.
    if ((options.seedGiven || options.randomCamera) && options.randomPoses == 0) {
        error = std::string(options.randomCamera ? "--random-camera" : "--seed") + " goes with --random-poses";
        return false;
    }
    if (options.merge) {
        if (!dataset) {
            error = "--merge goes with --dataset DIR";
            return false;
        }
        // The dataset is itself an entry in outputs, so a second entry means that a -o was given
        // as well. The rest of the condition covers the options that would choose or pose frames.
        if (options.outputs.size() > 1 || options.randomPoses > 0 || options.animate || options.keysPath ||
            options.turntable > 0 || options.posePath || options.framesGiven) {
            error = "--merge only makes DIR/annotations.json from the frame files in DIR: it draws nothing";
            return false;
        }
        return true;
    }
    if (!dataset) return true;
    for (const OutputPattern& output : options.outputs) {
        if (output.kind == OutputKind::Film || output.kind == OutputKind::Gltf) {
            error = "-o " + output.pattern + ": it holds the whole run, while --dataset writes files frame by frame";
            return false;
        }
    }
    return true;
}

// Checks the options about files that already exist: replacing, refusing, skipping and claiming.
// The overwrite vector holds those flags as the user spelled them, in order, so that a message can
// quote them.
bool checkFarmOptions(const RenderOptions& options, const std::vector<std::string>& overwrite, std::string& error) {
    // Comparing each flag with the first is enough to find a contradiction anywhere in the list.
    // "-y --overwrite" agrees and passes, while "-y -n" is refused. Starting at 1 also means that
    // an empty list never reaches overwrite[0].
    for (size_t i = 1; i < overwrite.size(); ++i) {
        const bool yes = overwrite[i] == "-y" || overwrite[i] == "--overwrite";
        const bool firstYes = overwrite[0] == "-y" || overwrite[0] == "--overwrite";
        if (yes != firstYes) {
            error = overwrite[0] + " and " + overwrite[i] + " contradict each other";
            return false;
        }
    }
    const bool resuming = options.skipExisting || options.claim;
    if (options.noOverwrite && resuming) {
        error = std::string(options.claim ? "--claim" : "--skip-existing") +
                " leaves existing files as they are and draws the rest; -n would refuse to start";
        return false;
    }
    if (options.unclaimStale && !options.claim) {
        error = "--unclaim-stale goes with --claim";
        return false;
    }
    // Resuming works by leaving out frames whose files are finished. A film or an animation has
    // one file for the whole run, so no frame of it can be left out and filled in later.
    if (resuming) {
        for (const OutputPattern& output : options.outputs) {
            if (holdsWholeRun(output)) {
                error = "-o " + output.pattern + ": it holds the whole run, which " +
                        (options.claim ? "--claim" : "--skip-existing") + " cannot resume";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Returns true with options filled in, or false with the reason in error, when options may hold
// part of what was read. The loop checks each value alone; rules between options wait until it
// ends, so the order of the arguments does not matter to them.
bool parseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error) {
    bool framesGiven = false;
    std::vector<std::string> overwriteGiven;
    OptionReader args(argc, argv);
    while (args.next()) {
        const std::string& arg = args.argument();
        std::string text;
        bool yes = false;
        // These readers store straight into options and need nothing more. The options further
        // down need a check of their own, a conversion, or a note that they were given.
        if (args.common(options) || args.flag("--skip-existing", options.skipExisting) ||
            args.flag("--claim", options.claim) || args.flag("--unclaim-stale", options.unclaimStale) ||
            args.flag("--animate", options.animate) || args.flag("--verbose", options.verbose) ||
            args.count("--turntable", 1L, kMaxTurntableFrames, options.turntable, "a number of frames") ||
            args.choice<Quality>("--quality", {{"high", HIGH}, {"medium", MEDIUM}, {"low", LOW}, {"poor", POOR}},
                                 options.quality) ||
            args.choice<DrawMode>("--mode", {{"normal", NORMAL}, {"flat", FLATSHADE}, {"wireframe", WIREFRAME}},
                                  options.mode))
            continue;
        if (args.size("--size", kMaxPictureSide, options.width, options.height)) {
            options.sizeGiven = true;
        } else if (args.flag({"--overwrite", "-y"}, yes) || args.flag({"--no-overwrite", "-n"}, yes)) {
            overwriteGiven.push_back(arg);
            // The last flag given sets the value. Two flags that disagree are refused later by
            // checkFarmOptions, which is why each spelling is also kept in overwriteGiven.
            options.noOverwrite = arg == "-n" || arg == "--no-overwrite";
        } else if (int jobs = 0; args.count("--jobs-hint", 1, kMaxJobsHint, jobs, "a number of jobs")) {
            options.jobsHint = jobs;
        } else if (args.text("--keys", text)) {
            options.keysPath = text;
        } else if (args.text("--pose", text)) {
            options.posePath = text;
        } else if (args.text("--textures", text)) {
            options.textureFolder = text;
        } else if (args.text("--frames", text)) {
            // The list is parsed only while the reader has not failed, so an earlier failure, such
            // as an unreadable value, is not replaced by a message about an empty text. The other
            // options taken as text follow the same pattern.
            if (!args.failed() && !parseFrameList(text, kMaxFrame, options.frames, error)) args.fail(error);
            framesGiven = true;
        } else if (int fps = 0; args.count("--fps", 1, kMaxAnimationFps, fps, "frames a second")) {
            options.fps = fps;
        } else if (args.text("--crf", text)) {
            long crf = 0;
            if (!args.failed() && !parseWholeNumber(text, 0, kMaxCrf, crf))
                args.fail("--crf wants a quality from 0 (best) to " + std::to_string(kMaxCrf) + " (worst), not '" +
                          text + "'");
            options.crf = static_cast<int>(crf);
        } else if (args.text("--samples", text)) {
            long samples = 0;
            // A power of two has a single bit set, so clearing its lowest set bit leaves 0: 8 & 7
            // is 0 and passes, while 12 & 11 is 8 and is refused. The range check comes first and
            // keeps 0 out, which would pass the bit test.
            if (!args.failed() && (!parseWholeNumber(text, 1, 16, samples) || (samples & (samples - 1)) != 0))
                args.fail("--samples wants 1, 2, 4, 8 or 16, not '" + text + "'");
            options.samples = static_cast<int>(samples);
        } else if (args.text("--background", text)) {
            if (!args.failed() && !parseBackground(arg, text, options.background, error)) args.fail(error);
        } else if (args.text("--dataset", text)) {
            // A dataset joins the same list as the -o patterns, but its pattern is a folder and
            // skips parseOutput. Code that walks the outputs must therefore look at the kind
            // before it treats a pattern as a file name.
            OutputPattern output;
            output.pattern = text;
            output.kind = OutputKind::Dataset;
            options.outputs.push_back(output);
        } else if (args.flag("--merge", options.merge) || args.flag("--random-camera", options.randomCamera) ||
                   args.count("--random-poses", 1L, kMaxFrame, options.randomPoses, "a number of frames")) {
            continue;
        } else if (args.text("--seed", text)) {
            options.seedGiven = true;
            if (!args.failed() && !parseWholeNumber(text, 0, kMaxSeed, options.seed))
                args.fail("--seed wants a whole number from 0 to " + std::to_string(kMaxSeed) + ", not '" + text + "'");
        } else if (args.text({"--output", "-o"}, text)) {
            OutputPattern output;
            if (!args.failed() && !parseOutput(text, output, error)) args.fail(error);
            // A refused pattern is added too, but that does no harm: the reader has failed by
            // then, and the check after the loop returns before any output is looked at.
            options.outputs.push_back(output);
        } else {
            args.fail("unknown option '" + arg + "'");
        }
    }
    if (args.failed()) {
        error = args.error();
        return false;
    }
    // Help and version end the parsing here, before the checks between options, so "--help" alone
    // is not refused for having nothing to write. An argument that could not be read still wins
    // over them, as that check comes first.
    if (options.help || options.version) return true;
    // Must come before checkDatasetOptions, which refuses --merge together with --frames by this
    // field. useKeyFrames relies on it later as well.
    options.framesGiven = framesGiven;
    if (!checkDatasetOptions(options, error)) return false;
    // A merge draws no frames, and checkDatasetOptions has already made sure that the dataset is
    // the only output, so the rules about frames and patterns do not apply.
    if (options.merge) return true;
    // Counts how many options want to pose the frames. None is fine and means a single frame; two
    // or more would compete for the same pose.
    const int sources = (options.animate ? 1 : 0) + (options.keysPath ? 1 : 0) + (options.turntable > 0 ? 1 : 0) +
                        (options.randomPoses > 0 ? 1 : 0);
    if (sources > 1) {
        error = "--animate, --keys, --turntable and --random-poses each pose the frames: give one of them";
        return false;
    }
    if (framesGiven && sources == 0) {
        error = "--frames needs --animate, --keys, --turntable or --random-poses: without one there is one frame, "
                "the pose";
        return false;
    }
    // A source of N frames: frames 1 to N unless --frames picks some of them.
    for (const auto& [count, name] : {std::pair<long, const char*>{options.randomPoses, "--random-poses"},
                                      std::pair<long, const char*>{options.turntable, "--turntable"}}) {
        // A count of 0 means the option was not given. As more than one source was refused above,
        // at most one of the two passes this line, and the frame list is not set twice.
        if (count == 0) continue;
        if (!framesGiven) options.frames = FrameList({FrameSpan{1, count, 1}});
        // With --turntable 120, "--frames 100-130" ends at 130 and is refused, while "--frames
        // 100-120" passes. Only the last number needs comparing, as the list rises.
        if (options.frames.last() > count) {
            error = "--frames reaches frame " + std::to_string(options.frames.last()) + ", beyond the " +
                    std::to_string(count) + " frames of " + name;
            return false;
        }
    }
    if (options.outputs.empty()) {
        error = "nothing to write: give at least one -o PATTERN or --dataset DIR";
        return false;
    }
    if (options.background.transparent) {
        for (const OutputPattern& output : options.outputs) {
            // The film format is looked at only for a film, since parseOutput sets that field for
            // no other kind.
            const bool noAlpha = output.kind == OutputKind::Bmp || (output.kind == OutputKind::Film && output.film == FilmKind::Mp4);
            if (noAlpha) {
                error = "-o " + output.pattern + ": this format has no alpha channel for --background transparent";
                return false;
            }
        }
    }
    // With --keys and no --frames the frame list is not final yet, so this pass over the patterns
    // is a first one and useKeyFrames makes the second.
    return checkPatterns(options, error) && checkFarmOptions(options, overwriteGiven, error);
}

// Call once the keyframe file has been read, with the range it plays. Without --frames the run
// becomes each frame from first to last, so a pattern that was fine for one frame may now lack a
// '#' or have too short a run; a false return has to stop the run.
bool useKeyFrames(RenderOptions& options, FrameRange played, std::string& error) {
    if (!options.framesGiven) options.frames = FrameList({FrameSpan{played.first, played.last, 1}});
    return checkPatterns(options, error);
}

namespace {

// Every pattern can hold every frame of the run.
bool checkPatterns(const RenderOptions& options, std::string& error) {
    // With a single frame a plain name is enough, as nothing else would be written over it. With
    // more, a name without '#' would send each frame to the same file.
    if (options.frames.count() > 1) {
        for (const OutputPattern& output : options.outputs) {
            if (!holdsWholeRun(output) && output.kind != OutputKind::Dataset &&
                fileNameOf(output.pattern).find('#') == std::string::npos) {
                error = "-o " + output.pattern + ": a range of frames needs a '#' run for the frame number";
                return false;
            }
        }
    }
    // Runs for a single frame too: "--frames 100" with "bee_#.png" is refused, as 100 needs three
    // digits.
    return checkFrameRuns(options, error);
}

}  // namespace

// The files that each frame writes for one output, still as patterns. A film or glTF output gives
// an empty list, because it has no file that belongs to one frame.
std::vector<OutputPattern> frameOutputs(const OutputPattern& output) {
    if (holdsWholeRun(output)) return {};
    if (output.kind != OutputKind::Dataset) return {output};
    std::vector<OutputPattern> files;
    const std::vector<std::string> patterns = datasetPatterns(output.pattern);
    // Relies on the order of datasetPatterns: its last entry is marked as the dataset's own file
    // and those before it as PNG pictures. Of four patterns, 0 to 2 become Png and 3 becomes
    // Dataset, so a new picture must go in before the last.
    for (size_t i = 0; i < patterns.size(); ++i)
        files.push_back({patterns[i], i + 1 == patterns.size() ? OutputKind::Dataset : OutputKind::Png});
    return files;
}

// The user's --fps comes first, then the rate of the source if it has one, then the default. A
// source at 24 plays at 24, or at 30 with "--fps 30".
int filmRate(const RenderOptions& options, std::optional<int> sourceRate) {
    if (options.fps) return *options.fps;
    return sourceRate.value_or(kDefaultAnimationFps);
}

// The result is a string literal, so the pointer stays valid for the whole run and must not be
// freed. helpText opens with the same text, which keeps the two from drifting apart.
const char* usageLine() {
    return "usage: armaton-render [--pose FILE] [--textures DIR] [--size WxH] [--quality high|medium|low|poor]\n"
           "                      [--mode normal|flat|wireframe] [--animate | --keys FILE | --turntable N]\n"
           "                      [--frames LIST] [--quiet] [--verbose] [--jobs-hint N]\n"
           "                      [--skip-existing] [--claim [--unclaim-stale]] [-y|-n]\n"
           "                      [--samples N] [--background transparent|black|R,G,B] [--fps N] [--crf N]\n"
           "                      [--dataset DIR [--random-poses N [--seed S] [--random-camera]] | --merge]\n"
           "                      -o PATTERN [-o PATTERN ...]";
}

// The raw string starts with a line break, which ends the usage text. It is split in two at --fps
// so that the limit and the default come from the constants; the other numbers are typed into the
// text and have to be kept in step by hand. A closing parenthesis directly followed by a double
// quote would end the raw string early.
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
  --keys FILE      frame k is posed as the keyframe animation FILE (.anim, as Keys > Save
                   Animation File writes it) has it at k, over the --pose; frames 1 to its
                   last key unless --frames says otherwise, or one period (first key to
                   last - 1) when it says "cycle"; a film plays at its fps
  --turntable N    N frames of one full turn of the camera round the pose (frame k at the
                   starting azimuth plus 360 (k - 1) / N degrees)
  --frames LIST    with --animate, --keys or --turntable: frames A-B, A, every S-th of
                   A-B (A-BxS: A, A+S, ...) or a rising list of these (1,5,9-12); with
                   --animate frame k is the k-th draw, from 1 (default 1). Any range gives
                   the same files as its parts.
  -o PATTERN       write each frame to PATTERN; repeatable. The extension picks the file:
                   .png picture, .bmp picture, .ray ray-tracer scene, .pos pose and camera.
                   A run of '#' becomes the zero-padded frame number (bee_####.png);
                   a pattern without one is only for a single frame.
                   .mp4 (H.264), .webm (VP9) and .gif are films of every frame of the run,
                   one file with no '#'; an odd size gets one more row or column of the
                   background.
                   .glb (binary) and .gltf (JSON) are glTF 2.0 scenes of the bee as a
                   rig of nodes, textured, with the view's camera and lights; for a
                   range of frames one file with no '#' holds the animation.
  --samples N      1, 2, 4, 8 or 16 samples a pixel; more smooths the edges (default 1)
  --background B   transparent, black or R,G,B with each 0-255 (default black). A
                   transparent one is kept by .png, .webm and .gif; .mp4 and .bmp refuse it.
  --fps N          a film's or glTF animation's frames a second, 1-)" +
           std::to_string(kMaxAnimationFps) + " (default " + std::to_string(kDefaultAnimationFps) + R"(,
                   the bee's own speed)
  --crf N          an .mp4's or .webm's quality, 0 best to 51 worst (default 18)
  --dataset DIR    labelled training data for every frame, k in six digits:
                   DIR/images/k.png the picture, DIR/masks/k.png 8-bit part ids (0 for
                   none, names in DIR/parts.json), DIR/depth/k.png 16-bit distance along
                   the viewing axis (times depth_scale), DIR/frames/k.json the pose,
                   camera (K, R, t as OpenCV has them) and keypoints; at the end
                   DIR/annotations.json, COCO keypoints of every frame file in DIR. -o
                   may add pictures, ray scenes and poses, but no film or glTF
  --merge          with --dataset DIR alone: only make DIR/annotations.json again
  --random-poses N frames 1 to N (or --frames of them), each control drawn uniformly
                   within its slider's range from --seed and the frame number alone
  --seed S         the random poses' seed, a whole number (default 1)
  --random-camera  with --random-poses: also a random view of the origin (azimuth
                   0-360 degrees, elevation -0.5 to 0.5, dolly -25 to -15)
  --skip-existing  draw only the frames some of whose files are missing; a file under
                   its final name is whole, so a retried job does only what is left
  --claim          before each frame, claim it with a marker beside its first file
                   (NAME.claim), skip frames claimed or finished by other jobs, remove
                   the marker when the frame is saved: jobs sharing a folder split a range
  --unclaim-stale  with --claim: first remove markers left by jobs that are gone (this
                   machine's by process id, any machine's older than 10 minutes)
  -y, --overwrite  replace existing files (the default)
  -n, --no-overwrite  replace no file: an existing one ends the run before any drawing
  --quiet          no progress line (it is only shown when stderr is a terminal), no
                   note of skipped frames and no warning about the ray format
  --verbose        the film encoders' own messages too (FFmpeg's, x264's, libvpx's); without
                   it a failure is the one line that says why
  --jobs-hint N    N jobs share this machine's cores: the software rasteriser takes its
                   share of them (cores / N threads; with one core or less a job, the
                   drawing thread rasterises itself) instead of one thread a core. Under
                   Slurm the task's cores (SLURM_CPUS_PER_TASK) or the array's size are
                   taken without it; LP_NUM_THREADS, when set, is left as it is
  --help, --version

Every file is saved whole or not at all, except in a folder you may not write that holds
a file you may: that file is written in place and a failed save cannot keep the old one.
On SIGINT, SIGTERM or SIGHUP the frames already drawn are saved, the temporaries removed,
and the run ends with "interrupted after frame N"; a second signal ends it at once,
leaving only whole files.

Exit status: 0 done, 1 a failure (one line on stderr), 2 a usage error, 128 + N
interrupted by signal N.

Examples:
  armaton-render --pose happy.pos -o happy.png
  armaton-render --animate --frames 1-190 -o bee.mp4
  armaton-render --keys wave.anim -o frames/wave_####.png
  armaton-render --pose happy.pos --turntable 120 -o turn.mp4
  armaton-render --animate --frames 1-190 --samples 4 --background transparent -o bee.webm
  armaton-render --random-poses 1000 --random-camera --dataset bees
  armaton-render --animate --frames 1-380 --size 640x480 -o frames/bee_####.png -o frames/bee_####.ray
  # the same frames over four cores, then over two machines sharing the folder:
  parallel -j4 armaton-render --jobs-hint 4 --animate --frames {} -o frames/bee_####.png \
      ::: 1-95 96-190 191-285 286-380
  parallel --sshlogin 4/:,4/user@farm1 --workdir . armaton-render --animate --frames {} \
      -o frames/bee_####.png ::: 1-95 96-190 191-285 286-380
  # as a Slurm job array of eight tasks (submit it again to finish a cancelled one):
  sbatch --array=1-8 tools/slurm/armaton-slurm.sh 1-380 -o frames/bee_####.png
  # four jobs on one range in a shared folder, without a scheduler:
  armaton-render --animate --frames 1-380 --claim -o frames/bee_####.png
)";
}
