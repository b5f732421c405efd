// The pinhole camera's rays, and where in a pixel each of its samples falls.
#pragma once

#include "trace/scene.h"
#include "trace/shapes.h"

#include <cstdint>

struct CameraRays {
    Vec3 origin, forward, right, up;  // right and up scaled to the picture's half width and height
    // A thin lens: rays start anywhere on a disc of this radius round the origin and meet
    // where the pinhole's would at the focus distance along forward. 0: a pinhole.
    double lensRadius = 0;
    double focusDistance = 1;

    CameraRays(const SceneCamera& camera, int width, int height);
    // A camera turned any way: forward and up need not be unit length or at right angles.
    CameraRays(const Vec3& position, const Vec3& forward, const Vec3& up, double fovDegrees, int width, int height);

    // (sx, sy) in [-1, 1]: from the picture's left to right and bottom to top.
    Ray through(double sx, double sy) const { return {origin, forward + right * sx + up * sy}; }
    // Through a point of the lens that follows from seed.
    Ray through(double sx, double sy, uint64_t seed) const;
};

// The samples of a pixel: one through its centre, or a stratified grid when the count is a
// square, or else spread by a hash.
struct PixelSampler {
    // everyCount: a count that is not a square is stratified too, one sample in each row and
    // column of a count x count grid along a rank-1 lattice.
    explicit PixelSampler(int samples, bool everyCount = false);
    int samples;
    int latticeStep = 0;  // for everyCount: the lattice's step between rows
    int grid;  // cells a side, or 0 when the count is not a square
    uint64_t countHash;  // the count's share of every sample's hash, computed once

    // Where sample k of pixel (x, y) falls in the pixel, (u, v) in [0, 1): the same wherever
    // and whenever it is computed.
    void position(int x, int y, int k, double& u, double& v) const;
};
