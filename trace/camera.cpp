#include "trace/camera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

CameraRays::CameraRays(const SceneCamera& camera, int width, int height) : origin(camera.position) {
    forward = normalize(camera.direction);
    Vec3 r = cross(forward, {0, 1, 0});
    // Looking straight up or down: any right will do; this one keeps -z at the top.
    if (dot(r, r) < 1e-20) r = cross(forward, {0, 0, -1});
    r = normalize(r);
    const Vec3 u = cross(r, forward);
    const double halfHeight = std::tan(camera.fov * M_PI / 360.0);
    right = r * (halfHeight * width / height);
    up = u * halfHeight;
}

namespace {

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace

PixelSampler::PixelSampler(int count) : samples(std::max(count, 1)) {
    grid = static_cast<int>(std::lround(std::sqrt(static_cast<double>(samples))));
    if (grid * grid != samples) grid = 0;
    countHash = mix(static_cast<uint64_t>(samples));
}

void PixelSampler::position(int x, int y, int k, double& u, double& v) const {
    if (samples == 1) {
        u = v = 0.5;
        return;
    }
    const uint64_t h = mix((static_cast<uint64_t>(y) << 40) ^ (static_cast<uint64_t>(x) << 20) ^
                           static_cast<uint64_t>(k) ^ countHash);
    const double ju = static_cast<double>(h >> 40) / static_cast<double>(1ull << 24);
    const double jv = static_cast<double>((h >> 16) & 0xffffff) / static_cast<double>(1ull << 24);
    if (grid > 0) {
        u = (k % grid + ju) / grid;
        v = (k / grid + jv) / grid;
    } else {
        u = ju;
        v = jv;
    }
}
