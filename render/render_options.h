// The renderer's command line: what to draw, how, and where each frame's files go.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/option_reader.h"
#include "draw/draw_state.h"
#include "files/animation_file.h"
#include "render/frame_list.h"
#include "render/film_writer.h"

enum class OutputKind { Png, Bmp, Ray, Pose, Film, Gltf, Dataset };

struct OutputPattern {
    // A run of '#' in the file name stands for the frame number; a Dataset's is its folder.
    std::string pattern;
    OutputKind kind = OutputKind::Png;
    FilmKind film = FilmKind::Mp4;  // for a Film: one file holding every frame of the run
};

// A film or a glTF scene is one file for the whole run, not one a frame.
inline bool holdsWholeRun(const OutputPattern& output) {
    return output.kind == OutputKind::Film || output.kind == OutputKind::Gltf;
}

// The patterns of each frame's own files with their kinds: the output itself, or a dataset's
// three pictures (Png) and its frame file (Dataset). None for a film or a glTF scene.
std::vector<OutputPattern> frameOutputs(const OutputPattern& output);

constexpr int kDefaultCrf = 18;
constexpr int kMaxCrf = 51;

struct RenderOptions : CommonOptions {
    std::optional<std::string> posePath;
    std::optional<std::string> textureFolder;
    int width = 340;
    int height = 296;
    bool sizeGiven = false;  // --size was given
    Quality quality = MEDIUM;
    DrawMode mode = NORMAL;
    bool animate = false;
    std::optional<std::string> keysPath;  // --keys: frames posed by a keyframe animation file
    long turntable = 0;                   // --turntable N: N frames of one turn round the pose
    bool framesGiven = false;             // --frames was given; else a source's own frames
    FrameList frames;  // frame 1 alone, unless --frames says otherwise
    std::vector<OutputPattern> outputs;
    // --fps; unset, a film plays at the rate of what it shows (filmRate below).
    std::optional<int> fps;
    int crf = kDefaultCrf;
    int samples = 1;
    Background background;
    bool skipExisting = false;  // a frame whose every file exists is not drawn again
    bool claim = false;         // frames are claimed by markers, so jobs sharing a folder split a range
    bool unclaimStale = false;  // markers of jobs that are gone are removed first
    bool verbose = false;       // the encoding libraries' own messages are shown
    bool noOverwrite = false;   // -n: an existing output file ends the run before anything is drawn
    // --dataset DIR is an output of kind Dataset (render/dataset_output.h); with --merge, only
    // DIR's annotations are made again from its frame files.
    bool merge = false;
    long randomPoses = 0;  // --random-poses N: frames 1 to N in random poses
    long seed = 1;
    bool seedGiven = false;
    bool randomCamera = false;
    std::optional<int> jobsHint;  // --jobs-hint N: this many jobs share the machine's cores
};

// The largest picture side: a frame and the pictures queued for saving must fit in memory.
constexpr int kMaxPictureSide = 8192;
constexpr long kMaxTurntableFrames = 100000;
constexpr long kMaxSeed = 9007199254740991;  // 2^53 - 1: a JSON reader keeps it exactly
constexpr int kMaxJobsHint = 4096;

// False on a usage error, with its reason in error (one line, no program name).
bool parseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error);

// With --keys, once the file is read: the frames one play of it shows unless --frames was given,
// with the output patterns checked for them as parseRenderOptions checks its own.
bool useKeyFrames(RenderOptions& options, FrameRange played, std::string& error);

// The films' rate: --fps when given, else the rate of the animation the frames come from
// (sourceRate, when it has one of its own), else the bee's own (kDefaultAnimationFps), so
// the film shows the bee at its own speed.
int filmRate(const RenderOptions& options, std::optional<int> sourceRate = std::nullopt);

const char* usageLine();
std::string helpText();
