// The scene as the tracer sees it: its shapes with their materials behind one acceleration
// structure, and the two questions a ray asks of them.
#pragma once

#include "trace/scene.h"
#include "trace/shapes.h"

#include <memory>
#include <vector>

struct WorldShapes;

// Rays asked about together: up to this many, best neighbours (a 4 x 4 block of pixels).
constexpr int kRayBatch = 16;

struct Hit {
    double t = 0;
    Vec3 normal;  // not normalised, either side
    int material = -1;  // also the scene object's index
    // For a mesh: the indices into its object's points of the triangle met (the fan's corners),
    // so a shader can interpolate what the mesh holds per point; -1 for other shapes.
    int corners[3] = {-1, -1, -1};
};

class World {
public:
    // threads: how many the build may use (0: every core).
    explicit World(const Scene& scene, int threads = 0);
    // Shapes already in the world's form (what worldShapes makes, or meshes added to it).
    explicit World(WorldShapes&& shapes, int threads = 0);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const SceneMaterial& material(int index) const { return materials[index]; }

    // The nearest hit in (tMin, tMax).
    bool nearestHit(const Ray& ray, double tMin, double tMax, Hit& hit) const;
    // Whether anything at all is hit in (tMin, tMax), as a shadow ray asks.
    bool anyHit(const Ray& ray, double tMin, double tMax) const;
    // The same for count <= kRayBatch rays at once: found[i] and hits[i] for each ray; blocked[i]
    // for each ray that is active[i] (the others are left alone).
    void nearestHits(const Ray* rays, int count, double tMin, double tMax, Hit* hits, bool* found) const;
    void anyHits(const Ray* rays, int count, const bool* active, double tMin, double tMax, bool* blocked) const;

private:
    struct Index;  // the shapes behind their acceleration structure
    std::vector<SceneMaterial> materials;
    std::unique_ptr<Index> index;
};
