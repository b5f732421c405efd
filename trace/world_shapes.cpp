/*
 * Scene objects become flat lists in world space, one pass over the scene, with a material index
 * tying each shape back to its material. Solids keep an inverse map, while scene meshes have their
 * points moved into the world and their faces cut into triangles. Shared meshes come in
 * separately: addSharedMesh gives the index that addInstance needs, and flattened turns a
 * placement into world points when it has no inverse or when flattenInstances asks for it.
 */
#include "trace/world_shapes.h"

#include <cmath>

namespace {

// Triangles with no area, or beyond what doubles hold, show nothing.
bool showsSomething(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 n = cross(b - a, c - a);
    const double area = dot(n, n);
    // The value is the squared length of the cross product, four times the squared area: legs of 3
    // and 4 at a right angle give 12 * 12 = 144. NaN fails the first test and infinity the second.
    return area > 0 && std::isfinite(area);
}

}  // namespace

WorldShapes worldShapes(const Scene& scene) {
    WorldShapes shapes;
    shapes.materials.reserve(scene.objects.size());
    for (const SceneObject& object : scene.objects) {
        const int material = static_cast<int>(shapes.materials.size());
        // Added before anything can be skipped, so the index stays equal to the object's place in
        // the scene even when its shape is left out.
        shapes.materials.push_back(object.material);
        if (object.kind != ShapeKind::Mesh) {
            Solid solid{object.kind, Affine(), object.height, object.bottomRadius, object.topRadius, material};
            if (!invert(object.toWorld, solid.toObject)) continue;
            shapes.solids.push_back(solid);
            shapes.solidBoxes.push_back(solidBounds(object));
            continue;
        }
        WorldMesh mesh;
        mesh.material = material;
        mesh.points.resize(object.points.size());
        for (size_t i = 0; i < object.points.size(); ++i) mesh.points[i] = object.toWorld.point(object.points[i]);
        size_t fans = 0;
        for (const MeshFace face : object.faces) fans += face.size() - 2;
        mesh.corners.reserve(3 * fans);
        for (const MeshFace face : object.faces) {
            // A face of five points gives the triangles 0 1 2, 0 2 3 and 0 3 4, which is the size
            // less two counted above.
            for (size_t k = 1; k + 1 < face.size(); ++k) {
                if (!showsSomething(mesh.points[face[0]], mesh.points[face[k]], mesh.points[face[k + 1]])) continue;
                mesh.corners.insert(mesh.corners.end(), {static_cast<unsigned>(face[0]), static_cast<unsigned>(face[k]),
                                                         static_cast<unsigned>(face[k + 1])});
            }
        }
        if (!mesh.corners.empty()) shapes.meshes.push_back(std::move(mesh));
    }
    return shapes;
}

int addSharedMesh(WorldShapes& shapes, std::shared_ptr<const void> owner, const MeshPoints& points,
                  const std::vector<unsigned>& corners) {
    shapes.shared.push_back({std::move(owner), &points, &corners});
    return static_cast<int>(shapes.shared.size()) - 1;
}

int addInstance(WorldShapes& shapes, int mesh, const Affine& toWorld) {
    const int material = static_cast<int>(shapes.materials.size());
    shapes.materials.push_back(SceneMaterial{});
    MeshInstance instance{mesh, toWorld, Affine(), material};
    if (invert(toWorld, instance.toObject)) {
        shapes.instances.push_back(instance);
        return material;
    }
    WorldMesh placed;
    // Only toWorld is read here, so the missing inverse does not matter. The material index is
    // returned even if no triangle is left.
    if (flattened(shapes, instance, placed)) shapes.meshes.push_back(std::move(placed));
    return material;
}

bool flattened(const WorldShapes& shapes, const MeshInstance& instance, WorldMesh& out) {
    const SharedMesh& shared = shapes.shared[instance.mesh];
    const MeshPoints& points = *shared.points;
    const std::vector<unsigned>& corners = *shared.corners;
    out.material = instance.material;
    out.points.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) out.points[i] = instance.toWorld.point({points[i][0], points[i][1], points[i][2]});
    out.corners.clear();
    out.corners.reserve(corners.size());
    // Corners left over after the last full three are ignored: with seven, k stops after 3.
    for (size_t k = 0; k + 2 < corners.size(); k += 3) {
        const unsigned* c = &corners[k];
        if (c[0] >= points.size() || c[1] >= points.size() || c[2] >= points.size()) continue;
        if (showsSomething(out.points[c[0]], out.points[c[1]], out.points[c[2]])) out.corners.insert(out.corners.end(), c, c + 3);
    }
    return !out.corners.empty();
}

void flattenInstances(WorldShapes& shapes) {
    for (const MeshInstance& instance : shapes.instances) {
        WorldMesh placed;
        if (flattened(shapes, instance, placed)) shapes.meshes.push_back(std::move(placed));
    }
    // Without this each placement would be held twice, and a second call would add the meshes
    // again.
    shapes.instances.clear();
}

Triangle meshTriangle(const WorldMesh& mesh, size_t triangle) {
    const unsigned* c = mesh.corners.data() + 3 * triangle;
    const Vec3 a = mesh.points[c[0]], b = mesh.points[c[1]], d = mesh.points[c[2]];
    // The normal keeps its full length, twice the triangle's area.
    return Triangle{a,         b - a,
                    d - a,     cross(b - a, d - a),
                    mesh.material, {static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2])}};
}
