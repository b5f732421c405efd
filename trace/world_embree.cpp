// The world behind Embree: the meshes' triangles as its geometry, where it finds a hit and the
// scene's doubles then give the point and normal, so shading and shadow rays start where the
// exact surface is. A shared mesh is one Embree scene of its own, built once and placed by
// instances with their transforms: its points and corners are Embree's buffers themselves, not
// copies, and its hit is worked out in its own coordinates. Spheres, boxes and cones stay in
// our own BVH with our hit functions: a ray asks both and takes the nearer. (As Embree user geometry they traced the bee, which is
// nothing but such shapes, more slowly than our tree does.) So do triangles past Embree's
// reach (kEmbreeReach): its float arithmetic multiplies coordinates together and would
// overflow there, losing the hit.
#include "trace/world.h"

#include "trace/bvh.h"
#include "cli/cores.h"
#include "trace/world_shapes.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// A mesh as Embree holds it, with the world points in doubles for the hit's plane and normal.
struct Mesh {
    int material = 0;
    std::vector<Vec3> points;
    std::vector<unsigned> corners;  // three a triangle, Embree's index buffer itself
};

// A shared mesh as one Embree scene, its points and corners read where they lie.
struct Bottom {
    RTCScene scene = nullptr;
    const MeshPoints* points = nullptr;
    const unsigned* corners = nullptr;  // the mesh's own, or kept's when some triangles are left out
    std::vector<unsigned> kept;
    Bounds box;  // of the points, in the mesh's coordinates
    bool tried = false;
};

// An instance as Embree places it: how a ray is taken into its mesh's coordinates.
struct Placed {
    int bottom = -1;  // -1: the geometry of this id is no instance
    Affine toObject;
    // -1 for a mirror, whose placed corners turn the other way round their normal: the
    // normal then points as the one from the corners placed in the world does.
    double handedness = 1;
    int material = 0;
};

Vec3 pointOf(const MeshPoints::Point& p) { return {p[0], p[1], p[2]}; }

// The largest coordinate a triangle given to Embree may have: its hit test takes products of
// three coordinates, which stay well inside float range below this.
constexpr double kEmbreeReach = 1e12;

// A tree entry names a far triangle when this bit is set, a solid otherwise.
constexpr uint32_t kTriangleBit = 0x80000000u;

bool withinReach(const Vec3& p) {
    return std::fabs(p.x) <= kEmbreeReach && std::fabs(p.y) <= kEmbreeReach && std::fabs(p.z) <= kEmbreeReach;
}

float asFloat(double v) { return v > FLT_MAX ? INFINITY : v < -FLT_MAX ? -INFINITY : static_cast<float>(v); }

void recordError(void* userPtr, RTCError code, const char* text) {
    RTCError* first = static_cast<RTCError*>(userPtr);
    if (*first == RTC_ERROR_NONE) *first = code;
    (void)text;
}

}  // namespace

struct World::Index {
    RTCError error = RTC_ERROR_NONE;
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;  // the triangles; none when the scene has none
    std::vector<Mesh> meshes;  // by Embree's geometry id, for the meshes of world points
    std::vector<Placed> placed;  // by Embree's geometry id, for the instances
    std::vector<Bottom> bottoms;  // by shared mesh; no scene for one no instance places
    std::vector<Solid> solids;
    std::vector<Triangle> farTriangles;  // past Embree's reach
    Bvh solidTree;  // its entries index solids, or far triangles with kTriangleBit

    ~Index() {
        if (scene) rtcReleaseScene(scene);
        for (const Bottom& b : bottoms)
            if (b.scene) rtcReleaseScene(b.scene);
        if (device) rtcReleaseDevice(device);
    }

    void check() const {
        if (error == RTC_ERROR_NONE) return;
        if (error == RTC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
        throw std::runtime_error("the ray-tracing kernel failed (error " + std::to_string(error) + ")");
    }

    void start(int threads) {
        // Embree's own default is one thread a core of the machine, whatever this process was given.
        const std::string config = "threads=" + std::to_string(threads > 0 ? threads : coresThisProcessMayUse());
        device = rtcNewDevice(config.c_str());
        if (!device) throw std::runtime_error("the ray-tracing kernel could not start");
        rtcSetDeviceErrorFunction(device, recordError, &error);
        scene = newScene();
    }

    // Embree gives nothing when it failed, and says why to recordError.
    void made(bool given) const {
        if (given) return;
        check();
        throw std::bad_alloc();
    }

    RTCScene newScene() const {
        RTCScene made = rtcNewScene(device);
        // Robust: no hit lost along an edge that two triangles share.
        if (made) rtcSetSceneFlags(made, RTC_SCENE_FLAG_ROBUST | RTC_SCENE_FLAG_COMPACT);
        return made;
    }

    // The shared mesh's Embree scene, built the first time an instance asks; false when Embree
    // cannot hold it (a point past its reach or not finite, no triangle with an area), and
    // then its instances are placed as world points.
    bool bottomFor(const WorldShapes& shapes, int mesh, int threads) {
        if (bottoms.empty()) bottoms.resize(shapes.shared.size());
        Bottom& b = bottoms[mesh];
        if (b.tried) return b.scene != nullptr;
        b.tried = true;
        const SharedMesh& shared = shapes.shared[mesh];
        const MeshPoints& points = *shared.points;
        b.points = &points;
        for (const MeshPoints::Point& p : points) b.box.add(pointOf(p));
        if (!std::all_of(points.begin(), points.end(), [](const MeshPoints::Point& p) { return withinReach(pointOf(p)); }))
            return false;
        const std::vector<unsigned>& corners = *shared.corners;
        const size_t triangles = corners.size() / 3;
        auto shows = [&](size_t k) {
            const unsigned* c = corners.data() + 3 * k;
            if (c[0] >= points.size() || c[1] >= points.size() || c[2] >= points.size()) return false;
            const Vec3 a = pointOf(points[c[0]]);
            const Vec3 n = cross(pointOf(points[c[1]]) - a, pointOf(points[c[2]]) - a);
            return dot(n, n) > 0;
        };
        size_t k = 0;
        while (k < triangles && shows(k)) ++k;
        b.corners = corners.data();
        if (k < triangles) {
            // Some triangles show nothing: Embree is given the others, in a list of our own.
            b.kept.assign(corners.begin(), corners.begin() + 3 * static_cast<long>(k));
            for (; k < triangles; ++k)
                if (shows(k)) b.kept.insert(b.kept.end(), &corners[3 * k], &corners[3 * k] + 3);
            b.corners = b.kept.data();
            if (b.kept.empty()) return false;
        }
        if (!device) start(threads);
        b.scene = newScene();
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        made(b.scene && geometry);
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, points.data(), 0,
                                   3 * sizeof(float), points.size());
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, b.corners, 0,
                                   3 * sizeof(unsigned), b.kept.empty() ? triangles : b.kept.size() / 3);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(b.scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(b.scene);
        check();
        return true;
    }

    // The instance placed in the top scene, when its mesh and its place are within Embree's
    // reach; false otherwise.
    bool place(const WorldShapes& shapes, const MeshInstance& instance, int threads) {
        if (!bottomFor(shapes, instance.mesh, threads)) return false;
        const Bounds& box = bottoms[instance.mesh].box;
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 p{corner & 1 ? box.hi.x : box.lo.x, corner & 2 ? box.hi.y : box.lo.y,
                         corner & 4 ? box.hi.z : box.lo.z};
            if (!withinReach(instance.toWorld.point(p))) return false;
        }
        float transform[12];
        for (int i = 0; i < 12; ++i) transform[i] = asFloat(instance.toWorld.m[i]);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
        made(geometry);
        rtcSetGeometryInstancedScene(geometry, bottoms[instance.mesh].scene);
        rtcSetGeometryTransform(geometry, 0, RTC_FORMAT_FLOAT3X4_ROW_MAJOR, transform);
        rtcCommitGeometry(geometry);
        const unsigned id = rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        if (placed.size() <= id) placed.resize(id + 1);
        placed[id] = {instance.mesh, instance.toObject, determinant(instance.toWorld) < 0 ? -1.0 : 1.0, instance.material};
        return true;
    }

    // The triangle Embree met, from its own plane in doubles (Embree's float t only finds it).
    void triangleHit(const Ray& ray, unsigned instID, unsigned geomID, unsigned primID, float tfar, Hit& hit) const {
        if (instID != RTC_INVALID_GEOMETRY_ID) {
            instanceHit(ray, placed[instID], primID, tfar, hit);
            return;
        }
        const Mesh& mesh = meshes[geomID];
        const unsigned* c = mesh.corners.data() + 3 * static_cast<size_t>(primID);
        const Vec3 a = mesh.points[c[0]];
        hit.normal = cross(mesh.points[c[1]] - a, mesh.points[c[2]] - a);
        const double facing = dot(ray.direction, hit.normal);
        hit.t = facing != 0 ? dot(a - ray.origin, hit.normal) / facing : tfar;
        hit.material = mesh.material;
        for (int k = 0; k < 3; ++k) hit.corners[k] = static_cast<int>(c[k]);
    }

    // The same in the mesh's own coordinates: the ray taken into them with its direction as
    // long as toObject makes it, so t is the world ray's; the normal taken back by toObject's
    // transpose.
    void instanceHit(const Ray& ray, const Placed& p, unsigned primID, float tfar, Hit& hit) const {
        const Bottom& b = bottoms[p.bottom];
        const unsigned* c = b.corners + 3 * static_cast<size_t>(primID);
        const MeshPoints& points = *b.points;
        const Vec3 a = pointOf(points[c[0]]);
        const Vec3 normal = cross(pointOf(points[c[1]]) - a, pointOf(points[c[2]]) - a);
        const Vec3 origin = p.toObject.point(ray.origin), direction = p.toObject.vector(ray.direction);
        const double facing = dot(direction, normal);
        hit.t = facing != 0 ? dot(a - origin, normal) / facing : tfar;
        hit.normal = p.toObject.transposedVector(normal) * p.handedness;
        hit.material = p.material;
        for (int k = 0; k < 3; ++k) hit.corners[k] = static_cast<int>(c[k]);
    }

    // A solid nearer than tMax (a triangle's hit, if any) replaces the hit.
    bool nearestSolid(const Ray& ray, double tMin, double tMax, Hit& hit) const {
        return solidTree.nearest(ray.origin, ray.direction, tMin, tMax, [&](uint32_t entry, double before, double& t) {
            if (entry & kTriangleBit) {
                const Triangle& tri = farTriangles[entry & ~kTriangleBit];
                if (!hitTriangle(tri, ray, tMin, before, t)) return false;
                hit.normal = tri.normal;
                hit.material = tri.material;
                std::copy(tri.corners, tri.corners + 3, hit.corners);
                hit.t = t;
                return true;
            }
            const Solid& s = solids[entry];
            if (!hitSolid(s, ray, tMin, before, t, hit.normal)) return false;
            hit.material = s.material;
            hit.corners[0] = hit.corners[1] = hit.corners[2] = -1;
            hit.t = t;
            return true;
        });
    }

    bool anySolid(const Ray& ray, double tMin, double tMax) const {
        return solidTree.any(ray.origin, ray.direction, tMin, tMax, [&](uint32_t entry, double before, double& t) {
            if (entry & kTriangleBit) return hitTriangle(farTriangles[entry & ~kTriangleBit], ray, tMin, before, t);
            Vec3 normal;
            return hitSolid(solids[entry], ray, tMin, before, t, normal);
        });
    }
};

World::World(const Scene& scene, int threads) : World(worldShapes(scene), threads) {}

World::World(WorldShapes&& shapes, int threads) : index(new Index) {
    Index& x = *index;
    materials = std::move(shapes.materials);
    x.solids = std::move(shapes.solids);
    std::vector<Bounds> treeBoxes = std::move(shapes.solidBoxes);
    std::vector<uint32_t> refs(treeBoxes.size());  // per box given to our tree: the shape it bounds
    for (size_t i = 0; i < refs.size(); ++i) refs[i] = static_cast<uint32_t>(i);
    for (const MeshInstance& instance : shapes.instances) {
        if (x.place(shapes, instance, threads)) continue;
        WorldMesh flat;
        if (flattened(shapes, instance, flat)) shapes.meshes.push_back(std::move(flat));
    }
    for (WorldMesh& shaped : shapes.meshes) {
        Mesh mesh;
        mesh.material = shaped.material;
        std::vector<unsigned>& corners = mesh.corners;
        const bool allWithinReach = std::all_of(shaped.points.begin(), shaped.points.end(), withinReach);
        if (allWithinReach) corners = std::move(shaped.corners);
        for (size_t k = 0; !allWithinReach && k < shaped.corners.size() / 3; ++k) {
            const unsigned* c = shaped.corners.data() + 3 * k;
            if (withinReach(shaped.points[c[0]]) && withinReach(shaped.points[c[1]]) && withinReach(shaped.points[c[2]])) {
                corners.insert(corners.end(), c, c + 3);
                continue;
            }
            const Triangle tri = meshTriangle(shaped, k);
            Bounds box;
            for (int corner : tri.corners) box.add(shaped.points[corner]);
            refs.push_back(kTriangleBit | static_cast<uint32_t>(x.farTriangles.size()));
            treeBoxes.push_back(padded(box));
            x.farTriangles.push_back(tri);
        }
        mesh.points = std::move(shaped.points);
        if (corners.empty()) continue;
        if (!x.device) x.start(threads);
        RTCGeometry geometry = rtcNewGeometry(x.device, RTC_GEOMETRY_TYPE_TRIANGLE);
        float* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), mesh.points.size()));
        // The index buffer is ours, shared rather than copied.
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, corners.data(), 0,
                                   3 * sizeof(unsigned), corners.size() / 3);
        if (!vertices) {
            rtcReleaseGeometry(geometry);
            x.check();
            throw std::bad_alloc();
        }
        for (size_t i = 0; i < mesh.points.size(); ++i) {
            vertices[3 * i] = asFloat(mesh.points[i].x);
            vertices[3 * i + 1] = asFloat(mesh.points[i].y);
            vertices[3 * i + 2] = asFloat(mesh.points[i].z);
        }
        rtcCommitGeometry(geometry);
        const unsigned id = rtcAttachGeometry(x.scene, geometry);
        rtcReleaseGeometry(geometry);
        if (x.meshes.size() <= id) x.meshes.resize(id + 1);
        x.meshes[id] = std::move(mesh);
    }
    if (x.scene) rtcCommitScene(x.scene);
    x.check();
    x.solidTree = buildBvh(treeBoxes);
    for (uint32_t& entry : x.solidTree.order) entry = refs[entry];
}

World::~World() = default;

namespace {

RTCRay embreeRay(const Ray& ray, double tMin, double tMax) {
    return {asFloat(ray.origin.x), asFloat(ray.origin.y), asFloat(ray.origin.z), asFloat(tMin),
            asFloat(ray.direction.x), asFloat(ray.direction.y), asFloat(ray.direction.z), 0,
            asFloat(tMax), 0xffffffffu, 0, 0};
}

void setLane(RTCRay16& packet, int i, const RTCRay& r) {
    packet.org_x[i] = r.org_x;
    packet.org_y[i] = r.org_y;
    packet.org_z[i] = r.org_z;
    packet.tnear[i] = r.tnear;
    packet.dir_x[i] = r.dir_x;
    packet.dir_y[i] = r.dir_y;
    packet.dir_z[i] = r.dir_z;
    packet.time[i] = r.time;
    packet.tfar[i] = r.tfar;
    packet.mask[i] = r.mask;
    packet.id[i] = static_cast<unsigned>(i);
    packet.flags[i] = r.flags;
}

RTCIntersectContext contextFor(bool coherent) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    if (coherent) context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    return context;
}

}  // namespace

bool World::nearestHit(const Ray& ray, double tMin, double tMax, Hit& hit) const {
    bool found = false;
    if (index->scene) {
        RTCIntersectContext context = contextFor(false);
        RTCRayHit rayHit;
        rayHit.ray = embreeRay(ray, tMin, tMax);
        rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(index->scene, &context, &rayHit);
        if (rayHit.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
            index->triangleHit(ray, rayHit.hit.instID[0], rayHit.hit.geomID, rayHit.hit.primID, rayHit.ray.tfar, hit);
            found = true;
        }
    }
    return index->nearestSolid(ray, tMin, found ? hit.t : tMax, hit) || found;
}

bool World::anyHit(const Ray& ray, double tMin, double tMax) const {
    if (index->anySolid(ray, tMin, tMax)) return true;
    if (!index->scene) return false;
    RTCIntersectContext context = contextFor(false);
    RTCRay r = embreeRay(ray, tMin, tMax);
    rtcOccluded1(index->scene, &context, &r);
    return r.tfar < 0;
}

void World::nearestHits(const Ray* rays, int count, double tMin, double tMax, Hit* hits, bool* found) const {
    if (count == 1 || !index->scene) {
        for (int i = 0; i < count; ++i) found[i] = nearestHit(rays[i], tMin, tMax, hits[i]);
        return;
    }
    RTCIntersectContext context = contextFor(true);
    alignas(64) int valid[16];
    alignas(64) RTCRayHit16 packet;
    for (int i = 0; i < 16; ++i) {
        valid[i] = i < count ? -1 : 0;
        setLane(packet.ray, i, embreeRay(rays[i < count ? i : 0], tMin, tMax));
        packet.hit.geomID[i] = RTC_INVALID_GEOMETRY_ID;
        packet.hit.instID[0][i] = RTC_INVALID_GEOMETRY_ID;
    }
    rtcIntersect16(valid, index->scene, &context, &packet);
    for (int i = 0; i < count; ++i) {
        found[i] = packet.hit.geomID[i] != RTC_INVALID_GEOMETRY_ID;
        if (found[i])
            index->triangleHit(rays[i], packet.hit.instID[0][i], packet.hit.geomID[i], packet.hit.primID[i], packet.ray.tfar[i],
                               hits[i]);
        found[i] = index->nearestSolid(rays[i], tMin, found[i] ? hits[i].t : tMax, hits[i]) || found[i];
    }
}

void World::anyHits(const Ray* rays, int count, const bool* active, double tMin, double tMax, bool* blocked) const {
    // The solids first, in our tree; what they leave goes to Embree together.
    bool ask[kRayBatch];
    int first = -1, many = 0;
    for (int i = 0; i < count; ++i) {
        ask[i] = false;
        if (!active[i]) continue;
        blocked[i] = index->anySolid(rays[i], tMin, tMax);
        if (blocked[i] || !index->scene) continue;
        ask[i] = true;
        if (first < 0) first = i;
        ++many;
    }
    if (many == 0) return;
    RTCIntersectContext context = contextFor(many > 1);
    if (many == 1) {
        RTCRay r = embreeRay(rays[first], tMin, tMax);
        rtcOccluded1(index->scene, &context, &r);
        blocked[first] = r.tfar < 0;
        return;
    }
    alignas(64) int valid[16];
    alignas(64) RTCRay16 packet;
    for (int i = 0; i < 16; ++i) {
        const bool on = i < count && ask[i];
        valid[i] = on ? -1 : 0;
        setLane(packet, i, embreeRay(rays[on ? i : first], tMin, tMax));
    }
    rtcOccluded16(valid, index->scene, &context, &packet);
    for (int i = 0; i < count; ++i)
        if (ask[i]) blocked[i] = packet.tfar[i] < 0;
}
