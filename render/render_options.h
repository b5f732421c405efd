// The renderer's command line: what to draw, how, and where each frame's files go.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "draw/draw_state.h"

enum class OutputKind { Png, Bmp, Ray, Pose };

struct OutputPattern {
    std::string pattern;  // a run of '#' in the file name stands for the frame number
    OutputKind kind = OutputKind::Png;
};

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

const char* usageLine();
std::string helpText();
