#include "trace/world_shapes.h"

#include <cmath>

WorldShapes worldShapes(const Scene& scene) {
    WorldShapes shapes;
    shapes.materials.reserve(scene.objects.size());
    for (const SceneObject& object : scene.objects) {
        const int material = static_cast<int>(shapes.materials.size());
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
        for (const std::vector<int>& face : object.faces) fans += face.size() - 2;
        mesh.corners.reserve(3 * fans);
        for (const std::vector<int>& face : object.faces) {
            for (size_t k = 1; k + 1 < face.size(); ++k) {
                const Vec3 a = mesh.points[face[0]], b = mesh.points[face[k]], c = mesh.points[face[k + 1]];
                const Vec3 n = cross(b - a, c - a);
                const double area = dot(n, n);
                if (!(area > 0) || !std::isfinite(area)) continue;
                mesh.corners.insert(mesh.corners.end(), {static_cast<unsigned>(face[0]), static_cast<unsigned>(face[k]),
                                                         static_cast<unsigned>(face[k + 1])});
            }
        }
        if (!mesh.corners.empty()) shapes.meshes.push_back(std::move(mesh));
    }
    return shapes;
}

Triangle meshTriangle(const WorldMesh& mesh, size_t triangle) {
    const unsigned* c = mesh.corners.data() + 3 * triangle;
    const Vec3 a = mesh.points[c[0]], b = mesh.points[c[1]], d = mesh.points[c[2]];
    return Triangle{a,         b - a,
                    d - a,     cross(b - a, d - a),
                    mesh.material, {static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2])}};
}
