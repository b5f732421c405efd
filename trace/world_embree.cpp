// The world behind Embree: triangles as its own geometry, spheres, boxes and cones as user
// geometry tested by our hit functions. Embree finds the hit; the point and normal come from
// the scene's doubles, so shading and shadow rays start where the exact surface is.
#include "trace/world.h"

#include <embree3/rtcore.h>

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
    const unsigned* corners = nullptr;  // three a triangle, in Embree's index buffer
};

// The rays in doubles ride along with Embree's context, so the user geometry tests them
// exactly; a ray's id is its index here.
struct Context {
    RTCIntersectContext embree;
    const Ray* rays;
    double tMin;
    double solidT[kRayBatch];  // per ray, the last solid hit accepted: its t and world normal
    Vec3 solidNormal[kRayBatch];
};

float below(double v) { return v < -FLT_MAX ? -FLT_MAX : v > FLT_MAX ? FLT_MAX : std::nextafter(static_cast<float>(v), -FLT_MAX); }
float above(double v) { return v < -FLT_MAX ? -FLT_MAX : v > FLT_MAX ? FLT_MAX : std::nextafter(static_cast<float>(v), FLT_MAX); }
float asFloat(double v) { return v > FLT_MAX ? INFINITY : v < -FLT_MAX ? -INFINITY : static_cast<float>(v); }

struct SolidSet {
    std::vector<Solid> solids;
    std::vector<Bounds> bounds;
};

void solidBoundsOf(const RTCBoundsFunctionArguments* args) {
    const Bounds& b = static_cast<const SolidSet*>(args->geometryUserPtr)->bounds[args->primID];
    RTCBounds* out = args->bounds_o;
    out->lower_x = below(b.lo.x);
    out->lower_y = below(b.lo.y);
    out->lower_z = below(b.lo.z);
    out->upper_x = above(b.hi.x);
    out->upper_y = above(b.hi.y);
    out->upper_z = above(b.hi.z);
}

void intersectSolid(const RTCIntersectFunctionNArguments* args) {
    Context* context = reinterpret_cast<Context*>(args->context);
    RTCRayN* rays = RTCRayHitN_RayN(args->rayhit, args->N);
    RTCHitN* hits = RTCRayHitN_HitN(args->rayhit, args->N);
    const Solid& s = static_cast<const SolidSet*>(args->geometryUserPtr)->solids[args->primID];
    for (unsigned i = 0; i < args->N; ++i) {
        if (!args->valid[i]) continue;
        const unsigned id = RTCRayN_id(rays, args->N, i);
        float& tfar = RTCRayN_tfar(rays, args->N, i);
        double t;
        Vec3 normal;
        if (!hitSolid(s, context->rays[id], context->tMin, tfar, t, normal)) continue;
        context->solidT[id] = t;
        context->solidNormal[id] = normal;
        tfar = static_cast<float>(t);
        RTCHitN_geomID(hits, args->N, i) = args->geomID;
        RTCHitN_primID(hits, args->N, i) = args->primID;
        RTCHitN_instID(hits, args->N, i, 0) = RTC_INVALID_GEOMETRY_ID;
    }
}

void occludedBySolid(const RTCOccludedFunctionNArguments* args) {
    const Context* context = reinterpret_cast<const Context*>(args->context);
    const Solid& s = static_cast<const SolidSet*>(args->geometryUserPtr)->solids[args->primID];
    for (unsigned i = 0; i < args->N; ++i) {
        if (!args->valid[i]) continue;
        float& tfar = RTCRayN_tfar(args->ray, args->N, i);
        double t;
        Vec3 normal;
        if (hitSolid(s, context->rays[RTCRayN_id(args->ray, args->N, i)], context->tMin, tfar, t, normal))
            tfar = -INFINITY;
    }
}

void recordError(void* userPtr, RTCError code, const char* text) {
    RTCError* first = static_cast<RTCError*>(userPtr);
    if (*first == RTC_ERROR_NONE) *first = code;
    (void)text;
}

}  // namespace

struct World::Index {
    RTCError error = RTC_ERROR_NONE;
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    std::vector<Mesh> meshes;  // by geometry id; the solids' geometry has none of its own
    unsigned solidGeometry = RTC_INVALID_GEOMETRY_ID;
    SolidSet solids;

    ~Index() {
        if (scene) rtcReleaseScene(scene);
        if (device) rtcReleaseDevice(device);
    }

    bool resolve(const Ray& ray, const Context& context, unsigned i, unsigned geomID, unsigned primID,
                 float tfar, Hit& hit) const;

    void check() const {
        if (error == RTC_ERROR_NONE) return;
        if (error == RTC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
        throw std::runtime_error("the ray-tracing kernel failed (error " + std::to_string(error) + ")");
    }
};

World::World(const Scene& scene, int threads) : index(new Index) {
    Index& x = *index;
    const std::string config = threads > 0 ? "threads=" + std::to_string(threads) : "";
    x.device = rtcNewDevice(config.c_str());
    if (!x.device) throw std::runtime_error("the ray-tracing kernel could not start");
    rtcSetDeviceErrorFunction(x.device, recordError, &x.error);
    x.scene = rtcNewScene(x.device);
    // Robust: no hit lost along an edge that two triangles share.
    rtcSetSceneFlags(x.scene, RTC_SCENE_FLAG_ROBUST);

    for (const SceneObject& object : scene.objects) {
        const int material = static_cast<int>(materials.size());
        materials.push_back(object.material);
        if (object.kind != ShapeKind::Mesh) {
            Solid solid{object.kind, Affine(), object.height, object.bottomRadius, object.topRadius, material};
            // A map that squashes the shape flat leaves nothing to see.
            if (!invert(object.toWorld, solid.toObject)) continue;
            x.solids.solids.push_back(solid);
            x.solids.bounds.push_back(solidBounds(object));
            continue;
        }
        Mesh mesh;
        mesh.material = material;
        mesh.points.resize(object.points.size());
        for (size_t i = 0; i < object.points.size(); ++i) mesh.points[i] = object.toWorld.point(object.points[i]);
        // Polygons as fans from their first point; faces with no area, or beyond what floats
        // hold, show nothing.
        std::vector<unsigned> corners;
        for (const std::vector<int>& face : object.faces) {
            for (size_t k = 1; k + 1 < face.size(); ++k) {
                const Vec3 a = mesh.points[face[0]], b = mesh.points[face[k]], c = mesh.points[face[k + 1]];
                const Vec3 n = cross(b - a, c - a);
                const double area = dot(n, n);
                if (!(area > 0) || !std::isfinite(area)) continue;
                bool inRange = true;
                for (const Vec3& p : {a, b, c})
                    inRange = inRange && std::fabs(p.x) <= FLT_MAX && std::fabs(p.y) <= FLT_MAX && std::fabs(p.z) <= FLT_MAX;
                if (!inRange) continue;
                corners.insert(corners.end(), {static_cast<unsigned>(face[0]), static_cast<unsigned>(face[k]),
                                               static_cast<unsigned>(face[k + 1])});
            }
        }
        if (corners.empty()) continue;
        RTCGeometry geometry = rtcNewGeometry(x.device, RTC_GEOMETRY_TYPE_TRIANGLE);
        float* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), mesh.points.size()));
        unsigned* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), corners.size() / 3));
        x.check();
        for (size_t i = 0; i < mesh.points.size(); ++i) {
            vertices[3 * i] = asFloat(mesh.points[i].x);
            vertices[3 * i + 1] = asFloat(mesh.points[i].y);
            vertices[3 * i + 2] = asFloat(mesh.points[i].z);
        }
        std::copy(corners.begin(), corners.end(), indices);
        mesh.corners = indices;
        rtcCommitGeometry(geometry);
        const unsigned id = rtcAttachGeometry(x.scene, geometry);
        rtcReleaseGeometry(geometry);
        if (x.meshes.size() <= id) x.meshes.resize(id + 1);
        x.meshes[id] = std::move(mesh);
    }
    if (!x.solids.solids.empty()) {
        RTCGeometry geometry = rtcNewGeometry(x.device, RTC_GEOMETRY_TYPE_USER);
        rtcSetGeometryUserPrimitiveCount(geometry, static_cast<unsigned>(x.solids.solids.size()));
        rtcSetGeometryUserData(geometry, &x.solids);
        rtcSetGeometryBoundsFunction(geometry, solidBoundsOf, nullptr);
        rtcSetGeometryIntersectFunction(geometry, intersectSolid);
        rtcSetGeometryOccludedFunction(geometry, occludedBySolid);
        rtcCommitGeometry(geometry);
        x.solidGeometry = rtcAttachGeometry(x.scene, geometry);
        rtcReleaseGeometry(geometry);
    }
    rtcCommitScene(x.scene);
    x.check();
}

World::~World() = default;

namespace {

RTCRay embreeRay(const Ray& ray, double tMin, double tMax, unsigned id) {
    return {asFloat(ray.origin.x), asFloat(ray.origin.y), asFloat(ray.origin.z), asFloat(tMin),
            asFloat(ray.direction.x), asFloat(ray.direction.y), asFloat(ray.direction.z), 0,
            asFloat(tMax), 0xffffffffu, id, 0};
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
    packet.id[i] = r.id;
    packet.flags[i] = r.flags;
}

Context contextFor(const Ray* rays, double tMin, bool coherent) {
    Context context;
    rtcInitIntersectContext(&context.embree);
    if (coherent) context.embree.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    context.rays = rays;
    context.tMin = tMin;
    return context;
}

}  // namespace

// Where ray i met what Embree reports: a solid's hit as its user geometry kept it, a
// triangle's from its own plane in doubles (Embree's float t only finds it).
bool World::Index::resolve(const Ray& ray, const Context& context, unsigned i, unsigned geomID, unsigned primID,
                           float tfar, Hit& hit) const {
    if (geomID == RTC_INVALID_GEOMETRY_ID) return false;
    if (geomID == solidGeometry) {
        hit.t = context.solidT[i];
        hit.normal = context.solidNormal[i];
        hit.material = solids.solids[primID].material;
        return true;
    }
    const Mesh& mesh = meshes[geomID];
    const unsigned* c = mesh.corners + 3 * static_cast<size_t>(primID);
    const Vec3 a = mesh.points[c[0]];
    hit.normal = cross(mesh.points[c[1]] - a, mesh.points[c[2]] - a);
    const double facing = dot(ray.direction, hit.normal);
    hit.t = facing != 0 ? dot(a - ray.origin, hit.normal) / facing : tfar;
    hit.material = mesh.material;
    return true;
}

bool World::nearestHit(const Ray& ray, double tMin, double tMax, Hit& hit) const {
    Context context = contextFor(&ray, tMin, false);
    RTCRayHit rayHit;
    rayHit.ray = embreeRay(ray, tMin, tMax, 0);
    rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(index->scene, &context.embree, &rayHit);
    return index->resolve(ray, context, 0, rayHit.hit.geomID, rayHit.hit.primID, rayHit.ray.tfar, hit);
}

bool World::anyHit(const Ray& ray, double tMin, double tMax) const {
    Context context = contextFor(&ray, tMin, false);
    RTCRay r = embreeRay(ray, tMin, tMax, 0);
    rtcOccluded1(index->scene, &context.embree, &r);
    return r.tfar < 0;
}

void World::nearestHits(const Ray* rays, int count, double tMin, double tMax, Hit* hits, bool* found) const {
    if (count == 1) {
        found[0] = nearestHit(rays[0], tMin, tMax, hits[0]);
        return;
    }
    Context context = contextFor(rays, tMin, true);
    alignas(64) int valid[16];
    alignas(64) RTCRayHit16 packet;
    for (int i = 0; i < 16; ++i) {
        valid[i] = i < count ? -1 : 0;
        setLane(packet.ray, i, embreeRay(rays[i < count ? i : 0], tMin, tMax, static_cast<unsigned>(i)));
        packet.hit.geomID[i] = RTC_INVALID_GEOMETRY_ID;
        packet.hit.instID[0][i] = RTC_INVALID_GEOMETRY_ID;
    }
    rtcIntersect16(valid, index->scene, &context.embree, &packet);
    for (int i = 0; i < count; ++i)
        found[i] = index->resolve(rays[i], context, static_cast<unsigned>(i), packet.hit.geomID[i], packet.hit.primID[i],
                                  packet.ray.tfar[i], hits[i]);
}

void World::anyHits(const Ray* rays, int count, const bool* active, double tMin, double tMax, bool* blocked) const {
    int first = -1, many = 0;
    for (int i = 0; i < count; ++i)
        if (active[i]) {
            if (first < 0) first = i;
            ++many;
        }
    if (many == 0) return;
    if (many == 1) {
        blocked[first] = anyHit(rays[first], tMin, tMax);
        return;
    }
    Context context = contextFor(rays, tMin, true);
    alignas(64) int valid[16];
    alignas(64) RTCRay16 packet;
    for (int i = 0; i < 16; ++i) {
        const bool on = i < count && active[i];
        valid[i] = on ? -1 : 0;
        setLane(packet, i, embreeRay(rays[on ? i : first], tMin, tMax, static_cast<unsigned>(i)));
    }
    rtcOccluded16(valid, index->scene, &context.embree, &packet);
    for (int i = 0; i < count; ++i)
        if (active[i]) blocked[i] = packet.tfar[i] < 0;
}
