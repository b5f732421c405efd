// Ray-traced pictures of a scene: primary rays through a pinhole camera, one shadow ray per
// light, Lambert diffuse plus a fixed ambient level.
#pragma once

#include "trace/scene.h"

#include <cstdint>
#include <functional>
#include <vector>

// The ambient light every material's ambient colour is lit by (OpenGL's default global
// ambient level).
constexpr double kAmbientLevel = 0.2;
// What a ray that meets nothing shows.
constexpr Vec3 kBackground{0, 0, 0};

constexpr int kTileSize = 32;

struct TraceOptions {
    int width = 1024;
    int height = 768;
    int samples = 1;  // per pixel; one goes through the pixel's centre, more are jittered
    int threads = 0;  // 0: every core
    Vec3 background = kBackground;  // what a ray that meets nothing shows
    // Rays that meet nothing show nothing: the picture gets an alpha channel of the share of
    // each pixel's samples that met something, and its colours are those samples' mean.
    bool transparent = false;
};

// Packed RGB, bottom row first, as writePNG takes it.
struct TracedPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> alpha;  // one a pixel in the same order, for a transparent background
    bool operator==(const TracedPicture& o) const {
        return width == o.width && height == o.height && rgb == o.rgb && alpha == o.alpha;
    }
};

struct TraceStats {
    uint64_t primaryRays = 0;
    uint64_t shadowRays = 0;
    int threads = 0;
    double buildSeconds = 0;  // the acceleration structure's
    double traceSeconds = 0;  // the rays'
};

// Called on the calling thread every tenth of a second or so, with the share of tiles done.
using TraceProgress = std::function<void(double done)>;

// The same picture for the same scene and options, whatever the thread count.
TracedPicture traceScene(const Scene& scene, const TraceOptions& options, const TraceProgress& progress = {},
                    TraceStats* stats = nullptr);
