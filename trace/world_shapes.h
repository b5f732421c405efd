// The scene turned into what a world holds, once for both worlds: the objects' materials, the
// solids with their world boxes, each mesh's points in the world with its polygons cut into
// triangles (fans from their first point), and meshes kept in their own coordinates that
// instances place. What shows nothing is left out: a solid whose map squashes it flat, a
// triangle with no area or beyond what doubles hold.
#pragma once

#include "trace/bvh.h"
#include "trace/mesh_points.h"
#include "trace/scene.h"
#include "trace/shapes.h"

#include <array>
#include <memory>
#include <vector>

struct WorldMesh {
    int material = 0;
    std::vector<Vec3> points;      // in the world
    std::vector<unsigned> corners;  // three a triangle, into points
};

// A mesh in its own coordinates, read where it lies rather than copied: owner keeps the
// points and corners alive as long as the world.
struct SharedMesh {
    std::shared_ptr<const void> owner;
    const MeshPoints* points = nullptr;
    const std::vector<unsigned>* corners = nullptr;  // three a triangle, into points
};

// A shared mesh placed in the world, with a material of its own.
struct MeshInstance {
    int mesh = 0;  // into WorldShapes::shared
    Affine toWorld;
    Affine toObject;  // the inverse of toWorld
    int material = 0;
};

struct WorldShapes {
    std::vector<SceneMaterial> materials;  // by scene object
    std::vector<Solid> solids;
    std::vector<Bounds> solidBoxes;  // by solid
    std::vector<WorldMesh> meshes;   // the meshes with a triangle left
    std::vector<SharedMesh> shared;
    std::vector<MeshInstance> instances;
};

WorldShapes worldShapes(const Scene& scene);

// A mesh of triangles (three corners each, into points) kept where it lies, for addInstance:
// its index.
int addSharedMesh(WorldShapes& shapes, std::shared_ptr<const void> owner, const MeshPoints& points,
                  const std::vector<unsigned>& corners);
// The shared mesh placed in the world by toWorld with a material of its own: the material's
// index. A map that squashes space flat has no inverse to take rays into the mesh: that
// placement becomes a mesh of world points at once.
int addInstance(WorldShapes& shapes, int mesh, const Affine& toWorld);
// The instance as a mesh of its own world points, the same corners and material: what a world
// without instances holds in its place (the triangles with no area there left out). False
// when no triangle is left.
bool flattened(const WorldShapes& shapes, const MeshInstance& instance, WorldMesh& out);
// Every instance so turned into a mesh of world points.
void flattenInstances(WorldShapes& shapes);

// The triangle of a mesh as the hit functions take it.
Triangle meshTriangle(const WorldMesh& mesh, size_t triangle);
