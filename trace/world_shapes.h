// The scene turned into what a world holds, once for both worlds: the objects' materials, the
// solids with their world boxes, and each mesh's points in the world with its polygons cut
// into triangles (fans from their first point). What shows nothing is left out: a solid whose
// map squashes it flat, a triangle with no area or beyond what doubles hold.
#pragma once

#include "trace/bvh.h"
#include "trace/scene.h"
#include "trace/shapes.h"

#include <array>
#include <vector>

struct WorldMesh {
    int material = 0;
    std::vector<Vec3> points;      // in the world
    std::vector<unsigned> corners;  // three a triangle, into points
};

struct WorldShapes {
    std::vector<SceneMaterial> materials;  // by scene object
    std::vector<Solid> solids;
    std::vector<Bounds> solidBoxes;  // by solid
    std::vector<WorldMesh> meshes;   // the meshes with a triangle left
};

WorldShapes worldShapes(const Scene& scene);

// A mesh of triangles (three corners each, into points, in its own coordinates) placed in the
// world by toWorld, with a material of its own: the index it returns.
int addMesh(WorldShapes& shapes, const std::vector<std::array<float, 3>>& points, const std::vector<unsigned>& corners,
            const Affine& toWorld);

// The triangle of a mesh as the hit functions take it.
Triangle meshTriangle(const WorldMesh& mesh, size_t triangle);
