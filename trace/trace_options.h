// armaton-trace's command line.
#pragma once

#include "cli/option_reader.h"
#include "files/animation_file.h"
#include "render/frame_list.h"
#include "trace/renderer.h"

#include <string>
#include <vector>

struct TraceCommand : CommonOptions {
    std::string scenePath;
    std::string picturePath;
    TraceOptions trace;
    bool sizeGiven = false;
    // The animation's frames to trace, frame k at (k - 1) / fps seconds into it, each into
    // picturePath with its run of '#' replaced by the frame number.
    FrameList frames;
    bool framesGiven = false;
    int fps = kDefaultAnimationFps;
    double shutter = 0;  // the share of a frame the shutter stays open (motion blur)
    // The options only a glTF scene takes, by name, as given (a ray file refuses them).
    std::vector<std::string> gltfOnly;
};

// A glTF scene's picture without --size: this wide, at the aspect of the file's camera.
constexpr int kGltfDefaultWidth = 340;
constexpr int kMaxBounces = 1000;
constexpr int kMaxTraceFps = 1000;

// A picture and its samples must fit in memory; so must the pool of threads.
constexpr int kMaxTraceSide = 8192;
constexpr int kMaxSamples = 4096;
constexpr int kMaxThreads = 1024;

// True for a scene read as glTF: a name ending in .glb or .gltf, in any letter case.
bool isGltfScenePath(const std::string& path);

// False on a usage error, with its reason in error (one line, no program name).
bool parseTraceCommand(int argc, char** argv, TraceCommand& command, std::string& error);

const char* traceUsageLine();
std::string traceHelpText();
