// The benchmark's reference: Embree tracing the same rays armaton-trace casts for a mesh scene
// (its camera, resolution and samples; one shadow ray a light a hit faces), with single-ray
// calls or 16-wide packets of 4x4 pixels, on the same tiles and threads.
//   embree_reference SCENE.ray WIDTH HEIGHT SAMPLES THREADS single|packet
// Prints "BUILD_SECONDS TRACE_SECONDS PRIMARY SHADOW". Only the scene's meshes are traced.
#include "trace/camera.h"
#include "trace/parallel.h"
#include "trace/renderer.h"
#include "trace/scene_reader.h"

#include <embree3/rtcore.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Casts a primary ray, or a packet of them, at the committed scene, then a shadow ray from each
// hit towards each light its surface faces. The tracing methods are const and add shadow rays to a
// count the caller owns, so threads can share one Tracer; the atomic totals are touched only when
// a tile is done. toLight holds unit vectors pointing at the lights, and must be filled before
// tracing.
struct Tracer {
    RTCScene scene;
    std::vector<Vec3> toLight;
    std::atomic<uint64_t> primary{0}, shadow{0};

    RTCIntersectContext context(bool coherent) const {
        RTCIntersectContext c;
        rtcInitIntersectContext(&c);
        // The flag tells Embree that the rays of a packet run close together; it is a hint for
        // speed.
        if (coherent) c.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        return c;
    }

    void single(const Ray& r, uint64_t& shadows) const {
        RTCIntersectContext c = context(false);
        RTCRayHit rh;
        // In the order of RTCRay's fields: origin, tnear 0, direction, time 0, tfar, mask, id,
        // flags. The full mask leaves no geometry out.
        rh.ray = {float(r.origin.x), float(r.origin.y), float(r.origin.z), 0, float(r.direction.x),
                  float(r.direction.y), float(r.direction.z), 0, INFINITY, 0xffffffffu, 0, 0};
        // Embree writes the hit only when there is one, so this must be set beforehand for the
        // miss test below to work.
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &c, &rh);
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return;
        // Ng is not of unit length, and its side depends on the winding of the triangle. It is
        // normalized and turned against the ray, so the light test and the offset both use the
        // side that was hit.
        Vec3 n = normalize({rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z});
        if (dot(n, r.direction) > 0) n = -n;
        // After a hit tfar holds its distance, in lengths of the ray's direction.
        const Vec3 p = r.origin + r.direction * rh.ray.tfar;
        // The shadow ray starts a little off the surface, on the side that was hit. The step grows
        // with the largest coordinate, since floats are coarser there: 1e-7 near the origin, 1e-5
        // where that coordinate is 99.
        const double size = std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z)));
        const Vec3 start = p + n * (1e-7 * (1 + size));
        for (const Vec3& l : toLight) {
            if (dot(n, l) <= 0) continue;
            ++shadows;
            RTCRay s{float(start.x), float(start.y), float(start.z), 0, float(l.x), float(l.y), float(l.z),
                     0, INFINITY, 0xffffffffu, 0, 0};
            // The answer is not read: the ray is cast for its cost and counted.
            rtcOccluded1(scene, &c, &s);
        }
    }

    // Up to 16 rays at once; the shadow rays of the packet's hits as a packet too.
    void packet(const Ray* rays, int count, uint64_t& shadows) const {
        RTCIntersectContext c = context(true);
        // Embree's 16-wide calls need 64-byte alignment for the mask and the rays. In the mask -1
        // means an active lane and 0 an idle one.
        alignas(64) int valid[16];
        alignas(64) RTCRayHit16 rh;
        for (int i = 0; i < 16; ++i) {
            valid[i] = i < count ? -1 : 0;
            // Idle lanes repeat ray 0, so they hold defined numbers. With a count of 6, lanes 6 to
            // 15 are copies that are not traced; count must be at least 1.
            const Ray& r = rays[i < count ? i : 0];
            rh.ray.org_x[i] = float(r.origin.x);
            rh.ray.org_y[i] = float(r.origin.y);
            rh.ray.org_z[i] = float(r.origin.z);
            rh.ray.dir_x[i] = float(r.direction.x);
            rh.ray.dir_y[i] = float(r.direction.y);
            rh.ray.dir_z[i] = float(r.direction.z);
            rh.ray.tnear[i] = 0;
            rh.ray.tfar[i] = INFINITY;
            rh.ray.time[i] = 0;
            rh.ray.mask[i] = 0xffffffffu;
            rh.ray.id[i] = i;
            rh.ray.flags[i] = 0;
            rh.hit.geomID[i] = RTC_INVALID_GEOMETRY_ID;
        }
        rtcIntersect16(valid, scene, &c, &rh);
        for (const Vec3& l : toLight) {
            alignas(64) int shadowValid[16];
            alignas(64) RTCRay16 s;
            for (int i = 0; i < 16; ++i) {
                // A lane starts idle and is switched on only once its hit is known to face this
                // light. Until then its origin stays at zero, which is harmless as the lane is not
                // traced.
                shadowValid[i] = 0;
                s.tnear[i] = 0;
                s.tfar[i] = INFINITY;
                s.time[i] = 0;
                s.mask[i] = 0xffffffffu;
                s.id[i] = i;
                s.flags[i] = 0;
                s.org_x[i] = s.org_y[i] = s.org_z[i] = 0;
                s.dir_x[i] = float(l.x);
                s.dir_y[i] = float(l.y);
                s.dir_z[i] = float(l.z);
                // The mask is tested first because rays[i] below is set only for lanes under
                // count.
                if (!valid[i] || rh.hit.geomID[i] == RTC_INVALID_GEOMETRY_ID) continue;
                const Ray& r = rays[i];
                Vec3 n = normalize({rh.hit.Ng_x[i], rh.hit.Ng_y[i], rh.hit.Ng_z[i]});
                if (dot(n, r.direction) > 0) n = -n;
                // The normal, the facing test and the offset match those in single, so both modes
                // should count nearly the same shadow rays; change them together.
                if (dot(n, l) <= 0) continue;
                const Vec3 p = r.origin + r.direction * rh.ray.tfar[i];
                const double size = std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z)));
                const Vec3 start = p + n * (1e-7 * (1 + size));
                s.org_x[i] = float(start.x);
                s.org_y[i] = float(start.y);
                s.org_z[i] = float(start.z);
                shadowValid[i] = -1;
                ++shadows;
            }
            rtcOccluded16(shadowValid, scene, &c, &s);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // argc is tested first, so argv[6] exists when it is compared.
    if (argc != 7 || (std::strcmp(argv[6], "single") != 0 && std::strcmp(argv[6], "packet") != 0)) {
        std::fprintf(stderr, "usage: embree_reference SCENE.ray WIDTH HEIGHT SAMPLES THREADS single|packet\n");
        return 2;
    }
    Scene scene;
    std::string error;
    if (!readSceneFile(argv[1], scene, error)) {
        std::fprintf(stderr, "embree_reference: %s\n", error.c_str());
        return 1;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), threads = std::atoi(argv[5]);
    const PixelSampler sampler(std::atoi(argv[4]));
    const bool packets = std::strcmp(argv[6], "packet") == 0;

    // The build time covers creating the device, cutting faces into triangles, copying them and
    // the commit, but not reading the file.
    const auto buildStart = std::chrono::steady_clock::now();
    const std::string config = "threads=" + std::to_string(threads);
    RTCDevice device = rtcNewDevice(config.c_str());
    Tracer tracer;
    tracer.scene = rtcNewScene(device);
    for (const SceneObject& object : scene.objects) {
        if (object.kind != ShapeKind::Mesh) continue;
        std::vector<unsigned> corners;
        // Each face becomes a fan around its first corner: corners 0 1 2 3 give triangles 0 1 2
        // and 0 2 3. A face of fewer than three corners gives none.
        for (const MeshFace face : object.faces)
            for (size_t k = 1; k + 1 < face.size(); ++k)
                corners.insert(corners.end(), {unsigned(face[0]), unsigned(face[k]), unsigned(face[k + 1])});
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Embree allocates and owns this buffer, so the mesh's own points need not be kept for it.
        float* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                               3 * sizeof(float), object.points.size()));
        for (size_t i = 0; i < object.points.size(); ++i) {
            // Points go in as world coordinates, so the rays and the normals of hits need no
            // transform per object.
            const Vec3 p = object.toWorld.point(object.points[i]);
            v[3 * i] = float(p.x);
            v[3 * i + 1] = float(p.y);
            v[3 * i + 2] = float(p.z);
        }
        unsigned* index = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), corners.size() / 3));
        std::memcpy(index, corners.data(), corners.size() * sizeof(unsigned));
        rtcCommitGeometry(geometry);
        // Attaching gives the scene its own reference, so the release on the next line does not
        // destroy the geometry.
        rtcAttachGeometry(tracer.scene, geometry);
        rtcReleaseGeometry(geometry);
    }
    // The commit builds the search structure; rays may be cast only after it.
    rtcCommitScene(tracer.scene);
    const double build = secondsSince(buildStart);
    // A light's direction is the way it shines, so it is negated to point from a surface to the
    // light.
    for (const DirectionalLight& light : scene.lights) tracer.toLight.push_back(normalize(-light.direction));

    const CameraRays camera(scene.camera, width, height);
    const auto traceStart = std::chrono::steady_clock::now();
    parallelForTiles(
        width, height, kTileSize, threads,
        [&](int, const TileRange& tile) {
            // Counted per tile in plain integers and added to the atomics once at the end, so
            // threads do not contend on every ray.
            uint64_t shadows = 0, primaries = 0;
            auto rayOf = [&](int x, int y, int k) {
                double u, v;
                sampler.position(x, y, k, u, v);
                // Maps the sample to -1..1 across the picture: at width 4, pixel 0 with u = 0.5
                // gives 2 * 0.5 / 4 - 1 = -0.75.
                return camera.through(2 * (x + u) / width - 1, 2 * (y + v) / height - 1);
            };
            if (!packets) {
                for (int y = tile.y0; y < tile.y1; ++y)
                    for (int x = tile.x0; x < tile.x1; ++x)
                        for (int k = 0; k < sampler.samples; ++k, ++primaries) tracer.single(rayOf(x, y, k), shadows);
            } else {
                // Blocks are cut off at the tile's edge: a tile 10 pixels wide gives blocks of 4,
                // 4 and 2. Each packet takes the same sample number k from all its pixels, so its
                // rays stay close together.
                for (int by = tile.y0; by < tile.y1; by += 4)
                    for (int bx = tile.x0; bx < tile.x1; bx += 4)
                        for (int k = 0; k < sampler.samples; ++k) {
                            Ray rays[16];
                            int count = 0;
                            for (int y = by; y < std::min(by + 4, tile.y1); ++y)
                                for (int x = bx; x < std::min(bx + 4, tile.x1); ++x) rays[count++] = rayOf(x, y, k);
                            tracer.packet(rays, count, shadows);
                            primaries += count;
                        }
            }
            tracer.primary += primaries;
            tracer.shadow += shadows;
        },
        {});
    const double trace = secondsSince(traceStart);
    std::printf("%.4f %.4f %llu %llu\n", build, trace, static_cast<unsigned long long>(tracer.primary.load()),
                static_cast<unsigned long long>(tracer.shadow.load()));
    rtcReleaseScene(tracer.scene);
    rtcReleaseDevice(device);
    return 0;
}
