// The world behind our own bounding volume hierarchy.
#include "trace/world.h"

#include "trace/bvh.h"

#include <algorithm>
#include <cmath>

namespace {

// A tree entry names a triangle when this bit is set, a solid otherwise.
constexpr uint32_t kTriangleBit = 0x80000000u;

}  // namespace

struct World::Index {
    std::vector<Solid> solids;
    std::vector<Triangle> triangles;
    Bvh bvh;
};

// The tree is built on the calling thread.
World::World(const Scene& scene, int) : index(new Index) {
    std::vector<Solid>& solids = index->solids;
    std::vector<Triangle>& triangles = index->triangles;
    std::vector<Bounds> boxes;
    std::vector<uint32_t> refs;  // per box given to the tree: the shape it bounds
    for (const SceneObject& object : scene.objects) {
        const int material = static_cast<int>(materials.size());
        materials.push_back(object.material);
        if (object.kind == ShapeKind::Mesh) {
            std::vector<Vec3> world(object.points.size());
            for (size_t i = 0; i < world.size(); ++i) world[i] = object.toWorld.point(object.points[i]);
            for (const std::vector<int>& face : object.faces) {
                // Polygons as fans from their first point.
                for (size_t k = 1; k + 1 < face.size(); ++k) {
                    const Vec3 a = world[face[0]], b = world[face[k]], c = world[face[k + 1]];
                    Triangle tri{a, b - a, c - a, cross(b - a, c - a), material, {face[0], face[k], face[k + 1]}};
                    // Faces with no area, or placed beyond what doubles hold, show nothing.
                    const double n = dot(tri.normal, tri.normal);
                    if (!(n > 0) || !std::isfinite(n)) continue;
                    Bounds box;
                    box.add(a);
                    box.add(b);
                    box.add(c);
                    refs.push_back(kTriangleBit | static_cast<uint32_t>(triangles.size()));
                    boxes.push_back(padded(box));
                    triangles.push_back(tri);
                }
            }
            continue;
        }
        Solid solid{object.kind, Affine(), object.height, object.bottomRadius, object.topRadius, material};
        // A map that squashes the shape flat leaves nothing to see.
        if (!invert(object.toWorld, solid.toObject)) continue;
        refs.push_back(static_cast<uint32_t>(solids.size()));
        boxes.push_back(solidBounds(object));
        solids.push_back(solid);
    }
    index->bvh = buildBvh(boxes);
    // The tree's leaves name shapes directly.
    for (uint32_t& entry : index->bvh.order) entry = refs[entry];
}

World::~World() = default;

bool World::nearestHit(const Ray& ray, double tMin, double tMax, Hit& hit) const {
    const std::vector<Solid>& solids = index->solids;
    const std::vector<Triangle>& triangles = index->triangles;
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
            hit.corners[0] = hit.corners[1] = hit.corners[2] = -1;
        }
        hit.t = t;
        return true;
    });
}

bool World::anyHit(const Ray& ray, double tMin, double tMax) const {
    const std::vector<Solid>& solids = index->solids;
    const std::vector<Triangle>& triangles = index->triangles;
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
