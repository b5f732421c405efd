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

// The ray in doubles rides along with Embree's context, so the user geometry tests it exactly.
struct Context {
    RTCIntersectContext embree;
    const Ray* ray;
    double tMin;
    double solidT;  // the last solid hit accepted: its t and world normal
    Vec3 solidNormal;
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

// Only single rays are traced, so N is 1.
void intersectSolid(const RTCIntersectFunctionNArguments* args) {
    if (args->N != 1 || !args->valid[0]) return;
    Context* context = reinterpret_cast<Context*>(args->context);
    RTCRayHit* rayHit = reinterpret_cast<RTCRayHit*>(args->rayhit);
    const Solid& s = static_cast<const SolidSet*>(args->geometryUserPtr)->solids[args->primID];
    double t;
    Vec3 normal;
    if (!hitSolid(s, *context->ray, context->tMin, rayHit->ray.tfar, t, normal)) return;
    context->solidT = t;
    context->solidNormal = normal;
    rayHit->ray.tfar = static_cast<float>(t);
    rayHit->hit.geomID = args->geomID;
    rayHit->hit.primID = args->primID;
    rayHit->hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
}

void occludedBySolid(const RTCOccludedFunctionNArguments* args) {
    if (args->N != 1 || !args->valid[0]) return;
    const Context* context = reinterpret_cast<const Context*>(args->context);
    RTCRay* ray = reinterpret_cast<RTCRay*>(args->ray);
    const Solid& s = static_cast<const SolidSet*>(args->geometryUserPtr)->solids[args->primID];
    double t;
    Vec3 normal;
    if (hitSolid(s, *context->ray, context->tMin, ray->tfar, t, normal)) ray->tfar = -INFINITY;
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

RTCRay embreeRay(const Ray& ray, double tMin, double tMax) {
    RTCRay r;
    r.org_x = asFloat(ray.origin.x);
    r.org_y = asFloat(ray.origin.y);
    r.org_z = asFloat(ray.origin.z);
    r.tnear = asFloat(tMin);
    r.dir_x = asFloat(ray.direction.x);
    r.dir_y = asFloat(ray.direction.y);
    r.dir_z = asFloat(ray.direction.z);
    r.time = 0;
    r.tfar = asFloat(tMax);
    r.mask = 0xffffffffu;
    r.id = 0;
    r.flags = 0;
    return r;
}

}  // namespace

bool World::nearestHit(const Ray& ray, double tMin, double tMax, Hit& hit) const {
    Context context;
    rtcInitIntersectContext(&context.embree);
    context.ray = &ray;
    context.tMin = tMin;
    RTCRayHit rayHit;
    rayHit.ray = embreeRay(ray, tMin, tMax);
    rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(index->scene, &context.embree, &rayHit);
    const unsigned id = rayHit.hit.geomID;
    if (id == RTC_INVALID_GEOMETRY_ID) return false;
    if (id == index->solidGeometry) {
        hit.t = context.solidT;
        hit.normal = context.solidNormal;
        hit.material = index->solids.solids[rayHit.hit.primID].material;
        return true;
    }
    // The triangle's own plane in doubles gives the point; Embree's float t only finds it.
    const Mesh& mesh = index->meshes[id];
    const unsigned* c = mesh.corners + 3 * static_cast<size_t>(rayHit.hit.primID);
    const Vec3 a = mesh.points[c[0]];
    hit.normal = cross(mesh.points[c[1]] - a, mesh.points[c[2]] - a);
    const double facing = dot(ray.direction, hit.normal);
    hit.t = facing != 0 ? dot(a - ray.origin, hit.normal) / facing : rayHit.ray.tfar;
    hit.material = mesh.material;
    return true;
}

bool World::anyHit(const Ray& ray, double tMin, double tMax) const {
    Context context;
    rtcInitIntersectContext(&context.embree);
    context.ray = &ray;
    context.tMin = tMin;
    RTCRay r = embreeRay(ray, tMin, tMax);
    rtcOccluded1(index->scene, &context.embree, &r);
    return r.tfar < 0;
}
