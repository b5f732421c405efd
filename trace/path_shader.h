// What a camera ray shows in a textured scene (a glTF file's): Lambertian surfaces with their
// base colour and texture, lit by directional lights of some angular size (soft shadows), a
// uniform sky, and light bounced between surfaces, with Russian roulette past the bounces
// asked for. A surface's alpha lets rays through in proportion.
#pragma once

#include "trace/gltf_scene.h"
#include "trace/random.h"
#include "trace/renderer.h"
#include "trace/world.h"

class PathShader : public RayShader {
public:
    // The options' light size, sky, bounces and background.
    PathShader(const World& world, const PosedScene& scene, const TraceOptions& options);
    void trace(const Ray* rays, const uint64_t* seeds, int count, Vec3* colours, bool* met) override;

private:
    struct Surface;
    bool nearestSurface(Ray ray, double tMin, SampleRandom& random, Surface& surface);
    double transmittance(const Ray& ray);
    bool describe(const Ray& ray, const Hit& hit, Surface& surface) const;
    double alphaAt(const Hit& hit, const Ray& ray) const;
    Vec3 tracePath(const Ray& ray, uint64_t seed, bool& met);

    const World& world;
    const PosedScene& scene;
    double sky;
    int bounces;
    Vec3 background;
    std::vector<Vec3> toLight;
    double cosHalfAngle = 1;
    bool seeThrough = false;  // some material lets light through
};

// The picture of a posed scene through its camera (with the options' lens), traced with
// PathShader. Fills the stats' build time too.
TracedPicture tracePosedScene(const PosedScene& scene, const TraceOptions& options, const TraceProgress& progress = {},
                              TraceStats* stats = nullptr);

// A frame whose shutter is open from seconds into the file's animation for shutterSeconds:
// the scene posed at up to 16 moments spread evenly over that time, each traced with its
// share of the samples (and its own seed), the pictures averaged.
TracedPicture traceOpenShutter(const GltfScene& file, double seconds, double shutterSeconds, const TraceOptions& options,
                               const TraceProgress& progress = {});
