#include "trace/camera.h"

#include "trace/random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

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

CameraRays::CameraRays(const Vec3& position, const Vec3& forwardWay, const Vec3& upWay, double fovDegrees, int width,
                       int height)
    : origin(position) {
    forward = normalize(forwardWay);
    Vec3 r = normalize(cross(forward, upWay));
    if (dot(r, r) < 0.5) r = normalize(cross(forward, {0, 1, 0}));
    if (dot(r, r) < 0.5) r = normalize(cross(forward, {0, 0, -1}));
    const Vec3 u = cross(r, forward);
    const double halfHeight = std::tan(fovDegrees * M_PI / 360.0);
    right = r * (halfHeight * width / height);
    up = u * halfHeight;
}

Ray CameraRays::through(double sx, double sy, uint64_t seed) const {
    const Vec3 pinhole = forward + right * sx + up * sy;
    // A uniform point on the unit disc, from two numbers of the sample's own.
    SampleRandom random(seed ^ 0x6c656e73ull);
    const double angle = 2 * M_PI * random.next(), radius = lensRadius * std::sqrt(random.next());
    const Vec3 offset = normalize(right) * (radius * std::cos(angle)) + normalize(up) * (radius * std::sin(angle));
    // The pinhole ray meets the plane of focus at focusDistance along forward (forward is unit).
    const Vec3 focus = pinhole * focusDistance;
    return {origin + offset, focus - offset};
}

namespace {

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace

PixelSampler::PixelSampler(int count, bool everyCount) : samples(std::max(count, 1)) {
    grid = static_cast<int>(std::lround(std::sqrt(static_cast<double>(samples))));
    if (grid * grid != samples) grid = 0;
    countHash = mix(static_cast<uint64_t>(samples));
    if (everyCount && grid == 0) {
        // The step nearest count / golden ratio that shares no factor with the count, so every
        // row gets one sample and the points spread evenly over the pixel.
        latticeStep = std::max(1, static_cast<int>(std::lround(samples * 0.6180339887498949)));
        while (std::gcd(latticeStep, samples) != 1) --latticeStep;
    }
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
    } else if (latticeStep > 0) {
        // The lattice shifted by the pixel's own offset, so neighbours do not share a pattern.
        const int shift = static_cast<int>(mix(countHash ^ (static_cast<uint64_t>(y) << 32) ^ static_cast<uint64_t>(x)) %
                                           static_cast<uint64_t>(samples));
        u = (k + ju) / samples;
        v = ((static_cast<long>(k) * latticeStep + shift) % samples + jv) / samples;
    } else {
        u = ju;
        v = jv;
    }
}
