// The world behind our own bounding volume hierarchy.
#include "trace/world.h"

#include "trace/bvh.h"
#include "trace/world_shapes.h"

#include <algorithm>
#include <cmath>

namespace {

// A tree entry names a triangle when this bit is set, a solid otherwise.
constexpr uint32_t kTriangleBit = 0x80000000u;

}  // namespace

// Holds the shapes and the tree over them. After construction the entries in bvh.order are
// positions in solids or, with kTriangleBit set, in triangles, so neither vector may be reordered
// without rewriting them.
struct World::Index {
    std::vector<Solid> solids;
    std::vector<Triangle> triangles;
    Bvh bvh;
};

// The tree is built on the calling thread.
World::World(const Scene& scene, int threads) : World(worldShapes(scene), threads) {}

World::World(WorldShapes&& shapes, int) : index(new Index) {
    // The tree holds every triangle in the world: instances become their placed points.
    flattenInstances(shapes);
    materials = std::move(shapes.materials);
    index->solids = std::move(shapes.solids);
    std::vector<Bounds> boxes = std::move(shapes.solidBoxes);
    std::vector<uint32_t> refs(boxes.size());  // per box given to the tree: the shape it bounds
    for (size_t i = 0; i < refs.size(); ++i) refs[i] = static_cast<uint32_t>(i);
    std::vector<Triangle>& triangles = index->triangles;
    for (const WorldMesh& mesh : shapes.meshes) {
        for (size_t k = 0; k < mesh.corners.size() / 3; ++k) {
            const Triangle tri = meshTriangle(mesh, k);
            Bounds box;
            for (int corner : tri.corners) box.add(mesh.points[corner]);
            refs.push_back(kTriangleBit | static_cast<uint32_t>(triangles.size()));
            boxes.push_back(padded(box));
            triangles.push_back(tri);
        }
    }
    index->bvh = buildBvh(boxes);
    // The tree's leaves name shapes directly.
    for (uint32_t& entry : index->bvh.order) entry = refs[entry];
}

// Defined here, where Index is complete, because unique_ptr cannot delete an incomplete type.
World::~World() = default;

bool World::nearestHit(const Ray& ray, double tMin, double tMax, Hit& hit) const {
    const std::vector<Solid>& solids = index->solids;
    const std::vector<Triangle>& triangles = index->triangles;
    // The callback tests one shape up to before, the limit the tree hands it, and reports an
    // accepted distance through t.
    return index->bvh.nearest(ray.origin, ray.direction, tMin, tMax, [&](uint32_t shape, double before, double& t) {
        if (shape & kTriangleBit) {
            const Triangle& tri = triangles[shape & ~kTriangleBit];
            if (!hitTriangle(tri, ray, tMin, before, t)) return false;
            hit.normal = tri.normal;
            hit.material = tri.material;
            std::copy(tri.corners, tri.corners + 3, hit.corners);
        } else {
            const Solid& s = solids[shape];
            if (!hitSolid(s, ray, tMin, before, t, hit.normal)) return false;
            hit.material = s.material;
            // An earlier triangle accepted for this same ray may have left its corners in hit, so
            // a nearer solid clears them.
            hit.corners[0] = hit.corners[1] = hit.corners[2] = -1;
        }
        hit.t = t;
        return true;
    });
}

bool World::anyHit(const Ray& ray, double tMin, double tMax) const {
    const std::vector<Solid>& solids = index->solids;
    const std::vector<Triangle>& triangles = index->triangles;
    // The distance and normal are worked out by the hit functions but dropped; only the yes or no
    // matters here.
    return index->bvh.any(ray.origin, ray.direction, tMin, tMax, [&](uint32_t shape, double before, double& t) {
        if (shape & kTriangleBit) return hitTriangle(triangles[shape & ~kTriangleBit], ray, tMin, before, t);
        Vec3 normal;
        return hitSolid(solids[shape], ray, tMin, before, t, normal);
    });
}

// One ray at a time: the tree has no packet traversal.
void World::nearestHits(const Ray* rays, int count, double tMin, double tMax, Hit* hits, bool* found) const {
    for (int i = 0; i < count; ++i) found[i] = nearestHit(rays[i], tMin, tMax, hits[i]);
}

void World::anyHits(const Ray* rays, int count, const bool* active, double tMin, double tMax, bool* blocked) const {
    for (int i = 0; i < count; ++i)
        if (active[i]) blocked[i] = anyHit(rays[i], tMin, tMax);
}
