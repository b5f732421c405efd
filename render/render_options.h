// The renderer's command line: what to draw, how, and where each frame's files go.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "draw/draw_state.h"
#include "render/film_writer.h"

enum class OutputKind { Png, Bmp, Ray, Pose, Film };

struct OutputPattern {
    std::string pattern;  // a run of '#' in the file name stands for the frame number
    OutputKind kind = OutputKind::Png;
    FilmKind film = FilmKind::Mp4;  // for a Film: one file holding every frame of the run
};

// The rate a film plays at unless told otherwise: the windowed program's animation rate, so
// the film shows the bee at its own speed.
constexpr int kDefaultFilmRate = 40;
constexpr int kMaxFilmRate = 240;
constexpr int kDefaultCrf = 18;
constexpr int kMaxCrf = 51;

struct RenderOptions {
    std::optional<std::string> posePath;
    std::optional<std::string> textureFolder;
    int width = 340;
    int height = 296;
    Quality quality = MEDIUM;
    DrawMode mode = NORMAL;
    bool animate = false;
    long firstFrame = 1;
    long lastFrame = 1;
    std::vector<OutputPattern> outputs;
    // --fps; unset, a film plays at the rate of what it shows (filmRate below).
    std::optional<int> fps;
    int crf = kDefaultCrf;
    int samples = 1;
    Background background;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// The largest picture side: a frame and the pictures queued for saving must fit in memory.
constexpr int kMaxPictureSide = 8192;
constexpr long kMaxFrame = 999999999;

// False on a usage error, with its reason in error (one line, no program name).
bool parseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error);

// The pattern with its run of '#' replaced by the frame number, zero-padded to the run's
// length (a longer number is written whole). Plain string work: nothing in the pattern is
// ever read as a format.
std::string framePath(const std::string& pattern, long frame);

// The films' rate: --fps when given, else the rate of the animation the frames come from
// (sourceRate, when it has one of its own), else kDefaultFilmRate.
int filmRate(const RenderOptions& options, std::optional<int> sourceRate = std::nullopt);

const char* usageLine();
std::string helpText();
