// The world's queries against testing every shape of a scene that mixes solids and a mesh in
// depth, so each kind is in front of the other somewhere.
#include "trace/renderer.h"
#include "trace/world.h"
#include "trace/world_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

struct Truth {
    bool found = false;
    double t = 1e300;
    int object = -1;
};

// Every shape tested, as the world's objects are numbered (one material each).
Truth bruteForce(const Scene& scene, const Ray& ray) {
    Truth truth;
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& o = scene.objects[i];
        double t;
        if (o.kind != ShapeKind::Mesh) {
            Solid s{o.kind, Affine(), o.height, o.bottomRadius, o.topRadius, 0};
            Vec3 n;
            if (invert(o.toWorld, s.toObject) && hitSolid(s, ray, 0, truth.t, t, n)) truth = {true, t, int(i)};
            continue;
        }
        for (const MeshFace f : o.faces) {
            const Vec3 a = o.toWorld.point(o.points[f[0]]), b = o.toWorld.point(o.points[f[1]]),
                       c = o.toWorld.point(o.points[f[2]]);
            const Triangle tri{a, b - a, c - a, cross(b - a, c - a), 0};
            if (hitTriangle(tri, ray, 0, truth.t, t)) truth = {true, t, int(i)};
        }
    }
    return truth;
}

Scene mixedScene() {
    Scene scene;
    std::mt19937_64 random(22);
    std::uniform_real_distribution<double> where(-2, 2), size(0.2, 0.7);
    const ShapeKind kinds[] = {ShapeKind::Sphere, ShapeKind::Box, ShapeKind::Cone};
    for (int i = 0; i < 24; ++i) {
        SceneObject o;
        o.kind = kinds[i % 3];
        o.height = 1;
        o.bottomRadius = 0.5;
        o.topRadius = i % 2 ? 0.0 : 0.2;
        const double s = size(random);
        o.toWorld = translation(where(random), where(random), where(random)) * scaling(s, s * 1.3, s);
        o.material.diffuse = {i / 24.0, 0, 0};
        scene.objects.push_back(o);
    }
    // Wavy sheets of triangles at three depths, between and in front of the solids.
    for (int sheet = 0; sheet < 3; ++sheet) {
        SceneObject mesh;
        mesh.kind = ShapeKind::Mesh;
        constexpr int n = 12;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                mesh.points.push_back({-2.5 + 5.0 * i / n, -2.5 + 5.0 * j / n, -1.5 + 1.5 * sheet + 0.3 * std::sin(i + j)});
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Holes, so rays pass through to what lies behind.
                if ((i + j + sheet) % 3 == 0) continue;
                const int a = j * (n + 1) + i;
                mesh.faces.push_back({a, a + 1, a + n + 2});
                mesh.faces.push_back({a, a + n + 2, a + n + 1});
            }
        mesh.material.diffuse = {0, 0, 1.0 + sheet};
        scene.objects.push_back(mesh);
    }
    return scene;
}

TEST(World, NearestAndAnyHitOneAtATimeAndInBatchesAgreeWithTestingEveryShape) {
    const Scene scene = mixedScene();
    const World world(scene);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    int rays = 0, disagree = 0, solids = 0, triangles = 0;
    for (int batch = 0; batch < 200; ++batch) {
        Ray many[kRayBatch];
        const int count = 1 + batch % kRayBatch;
        // A batch of neighbours, as a block of pixels: one origin, nearby directions.
        const Vec3 origin{3 * unit(random), 3 * unit(random), 6};
        const Vec3 aim{2 * unit(random), 2 * unit(random), 0};
        for (int i = 0; i < count; ++i)
            many[i] = {origin, aim + Vec3{0.05 * unit(random), 0.05 * unit(random), 0} - origin};
        Hit hits[kRayBatch];
        bool found[kRayBatch], active[kRayBatch], blocked[kRayBatch];
        world.nearestHits(many, count, 0, 1e300, hits, found);
        for (int i = 0; i < count; ++i) active[i] = i % 3 != 1;
        world.anyHits(many, count, active, 0, 1e300, blocked);
        for (int i = 0; i < count; ++i) {
            ++rays;
            const Truth truth = bruteForce(scene, many[i]);
            Hit one;
            const bool single = world.nearestHit(many[i], 0, 1e300, one);
            ASSERT_EQ(found[i], single);
            if (single) {
                EXPECT_EQ(hits[i].material, one.material);
                EXPECT_EQ(hits[i].t, one.t);
            }
            EXPECT_EQ(world.anyHit(many[i], 0, 1e300), truth.found);
            if (active[i]) {
                EXPECT_EQ(blocked[i], truth.found);
            }
            // A ray through the very edge two shapes share may go either way: a few at most.
            if (single != truth.found || (single && (one.material != truth.object ||
                                                     std::fabs(one.t - truth.t) > 1e-9 * truth.t))) {
                ++disagree;
                continue;
            }
            if (!single) continue;
            ++(scene.objects[one.material].kind == ShapeKind::Mesh ? triangles : solids);
            // Nothing is met short of the nearest hit (by more than float rounding).
            EXPECT_FALSE(world.anyHit(many[i], 0, one.t * (1 - 1e-5)));
        }
    }
    EXPECT_LE(disagree, rays / 500);
    // Both kinds were met often, so each was in front of the other somewhere.
    EXPECT_GT(solids, rays / 10);
    EXPECT_GT(triangles, rays / 10);
}

// Big enough that the meshes' structure is built on many threads.
TEST(World, MeshPictureIsTheSameWhateverTheThreadCountAndEveryTime) {
    Scene scene = mixedScene();
    SceneObject grid;
    grid.kind = ShapeKind::Mesh;
    constexpr int n = 120;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            grid.points.push_back({-3 + 6.0 * i / n, -3 + 6.0 * j / n, -2.5 + 0.4 * std::sin(0.7 * i) * std::cos(0.5 * j)});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            grid.faces.push_back({a, a + 1, a + n + 2, a + n + 1});
        }
    grid.material = {{0, 1, 0}, {0, 0.5, 0}};
    scene.objects.push_back(grid);
    scene.camera.position = {0, 0, 8};
    scene.lights.push_back({{-1, -2, -3}, {1, 1, 1}});
    TraceOptions options;
    options.width = 200;
    options.height = 150;
    options.samples = 4;
    options.threads = 1;
    const TracedPicture one = traceScene(scene, options);
    for (int threads : {3, 8, 1}) {
        options.threads = threads;
        EXPECT_TRUE(traceScene(scene, options) == one) << threads << " threads";
    }
}

// A rotation by degrees round a unit axis, then a move by (x, y, z).
Affine turned(Vec3 axis, double degrees, double x, double y, double z) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a), k = 1 - c;
    Affine r;
    r.m = {c + axis.x * axis.x * k,          axis.x * axis.y * k - axis.z * s, axis.x * axis.z * k + axis.y * s, x,
           axis.y * axis.x * k + axis.z * s, c + axis.y * axis.y * k,          axis.y * axis.z * k - axis.x * s, y,
           axis.z * axis.x * k - axis.y * s, axis.z * axis.y * k + axis.x * s, c + axis.z * axis.z * k,          z};
    return r;
}

// A mesh placed by instances meets rays as the same mesh turned into world points does: the
// same t, the normal the same way (not only the same line), the same corners and material.
// Two instances of the one mesh a world, so which instance was met matters too.
TEST(World, AMeshPlacedByInstancesIsMetAsItsWorldPointsAre) {
    // A wavy sheet, so neighbouring triangles face different ways.
    auto mesh = std::make_shared<std::pair<MeshPoints, std::vector<unsigned>>>();
    constexpr int n = 6;
    mesh->first = MeshPoints((n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            mesh->first[j * (n + 1) + i] = {float(-1 + 2.0 * i / n), float(-1 + 2.0 * j / n), float(0.3 * std::sin(i + 2.0 * j))};
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i) {
            const unsigned a = j * (n + 1) + i;
            mesh->second.insert(mesh->second.end(), {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1});
        }
    const Vec3 tilted = normalize({1, 2, -0.5});
    const struct {
        const char* name;
        Affine toWorld;
    } cases[] = {
        {"a rotation with a move", turned(tilted, 50, 0.4, -0.7, 1.5)},
        {"a scale of its own along each axis", turned(tilted, -20, 0, 0.5, 0) * scaling(0.5, 2, 1.3)},
        {"a mirror", turned(tilted, 35, -0.2, 0, 0.3) * scaling(-1, 1, 1)},
        {"a mirror squashed", scaling(1.5, -0.25, 0.8) * turned({0, 0, 1}, 70, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Affine placements[2] = {c.toWorld, translation(0.6, 0.3, -0.4) * c.toWorld};
        auto shapesOf = [&](bool flat) {
            WorldShapes shapes;
            const int shared = addSharedMesh(shapes, mesh, mesh->first, mesh->second);
            for (const Affine& toWorld : placements) addInstance(shapes, shared, toWorld);
            if (flat) flattenInstances(shapes);
            return shapes;
        };
        const World instanced(shapesOf(false), 1), flattened(shapesOf(true), 1);
        std::mt19937_64 random(5);
        std::uniform_real_distribution<double> unit(-1, 1);
        int met = 0, materials[2] = {0, 0};
        for (int r = 0; r < 400; ++r) {
            // Toward the middle of a triangle of either placement, from anywhere round it.
            const Affine& toWorld = placements[r % 2];
            const unsigned* corners = &mesh->second[3 * (r / 2 % (mesh->second.size() / 3))];
            Vec3 middle;
            for (int k = 0; k < 3; ++k) {
                const MeshPoints::Point& p = mesh->first[corners[k]];
                middle = middle + toWorld.point({p[0], p[1], p[2]}) * (1.0 / 3);
            }
            const Vec3 origin = middle + normalize({unit(random), unit(random), unit(random)}) * 4;
            const Ray ray{origin, (middle - origin) * (0.5 + unit(random) * unit(random))};
            Hit a, b;
            const bool foundA = instanced.nearestHit(ray, 0, 1e300, a), foundB = flattened.nearestHit(ray, 0, 1e300, b);
            ASSERT_EQ(foundA, foundB) << "ray " << r;
            if (!foundA) continue;
            ++met;
            ++materials[a.material];
            EXPECT_EQ(a.material, b.material) << "ray " << r;
            // Rounding apart: the plane is the same, taken to other coordinates.
            EXPECT_NEAR(a.t, b.t, 1e-9 * b.t) << "ray " << r;
            const Vec3 na = normalize(a.normal), nb = normalize(b.normal);
            EXPECT_NEAR(dot(na, nb), 1, 1e-12) << "ray " << r;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(a.corners[k], b.corners[k]) << "ray " << r;
            EXPECT_TRUE(instanced.anyHit(ray, 0, 1e300));
            // Nothing short of the hit, where the ray does not graze it (Embree's float t for a
            // grazing ray may lie well before the exact one).
            if (std::fabs(dot(normalize(ray.direction), nb)) > 0.05) {
                EXPECT_FALSE(instanced.anyHit(ray, 0, a.t * (1 - 1e-5))) << "ray " << r;
            }
        }
        EXPECT_GT(met, 350);
        EXPECT_GT(materials[0], 100);
        EXPECT_GT(materials[1], 100);
    }
}

}  // namespace
