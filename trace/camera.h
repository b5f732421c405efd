// The pinhole camera's rays, and where in a pixel each of its samples falls.
#pragma once

#include "trace/scene.h"
#include "trace/shapes.h"

#include <cstdint>

struct CameraRays {
    Vec3 origin, forward, right, up;  // right and up scaled to the picture's half width and height

    CameraRays(const SceneCamera& camera, int width, int height);

    // (sx, sy) in [-1, 1]: from the picture's left to right and bottom to top.
    Ray through(double sx, double sy) const { return {origin, forward + right * sx + up * sy}; }
};

// The samples of a pixel: one through its centre, or a stratified grid when the count is a
// square, or else spread by a hash.
struct PixelSampler {
    explicit PixelSampler(int samples);
    int samples;
    int grid;  // cells a side, or 0 when the count is not a square
    uint64_t countHash;  // the count's share of every sample's hash, computed once

    // Where sample k of pixel (x, y) falls in the pixel, (u, v) in [0, 1): the same wherever
    // and whenever it is computed.
    void position(int x, int y, int k, double& u, double& v) const;
};
