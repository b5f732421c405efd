// Ray-traced pictures: the loop over a picture's pixels and samples, and the seam its camera
// rays go through to a shader. traceScene is the ray file's: a pinhole camera, one shadow ray
// per light, Lambert diffuse plus a fixed ambient level.
#pragma once

#include "trace/scene.h"
#include "trace/shapes.h"

#include <cstdint>
#include <functional>
#include <memory>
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
    // Each sample's random choices (lens, lights, bounces) follow from it, and from nothing else.
    uint64_t seed = 0;
    // Samples stratified whatever their count (else only a square count is).
    bool stratifyEveryCount = false;
    // For a textured scene's light transport (PathShader): each light's angular diameter in
    // degrees (0: hard shadows), the uniform sky's radiance, the diffuse bounces always
    // followed (more by Russian roulette); and the lens: its radius in scene units (0: a
    // pinhole) and the distance in focus (0: the scene's centre).
    double lightSizeDegrees = 5;
    double sky = kAmbientLevel;
    int bounces = 2;
    double aperture = 0;
    double focus = 0;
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

// What camera rays show: the seam between the picture's loop and the light transport. Each
// worker has its own, so counting needs no lock.
class RayShader {
public:
    virtual ~RayShader() = default;
    // colours[i] of count <= kRayBatch camera rays and met[i] whether ray i met something;
    // seeds[i] names the ray's sample, so that any random choice it makes is its own whichever
    // thread traces it, and in whichever batch.
    virtual void trace(const Ray* rays, const uint64_t* seeds, int count, Vec3* colours, bool* met) = 0;

    uint64_t primaryRays = 0;
    uint64_t shadowRays = 0;
};

struct CameraRays;
using ShaderMaker = std::function<std::unique_ptr<RayShader>()>;

// The picture through camera, each sample's ray handed to a shader that makeShader made (one
// a worker). The same picture whatever the thread count. Fills the stats' rays, threads and
// trace time.
TracedPicture tracePicture(const CameraRays& camera, const TraceOptions& options, const ShaderMaker& makeShader,
                           const TraceProgress& progress = {}, TraceStats* stats = nullptr);

// The same picture for the same scene and options, whatever the thread count.
TracedPicture traceScene(const Scene& scene, const TraceOptions& options, const TraceProgress& progress = {},
                    TraceStats* stats = nullptr);
