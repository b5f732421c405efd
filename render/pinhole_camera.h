// The view's camera as computer-vision tools take it: intrinsics K and world-to-camera R, t
// with x right, y down, z forward, the pixel origin at the top-left corner of the top-left
// pixel. The same camera the glTF export writes (its vertical field of view, square pixels).
#pragma once

#include "view/view_setup.h"

#include <array>

struct PinholeCamera {
    std::array<std::array<double, 3>, 3> K{};
    std::array<std::array<double, 3>, 3> R{};
    std::array<double, 3> t{};
    double yfov = 0;  // radians
    int width = 0;
    int height = 0;

    // Camera coordinates of a world point: z is the distance along the viewing axis.
    std::array<double, 3> toCamera(const std::array<double, 3>& world) const;
    // Pixel coordinates (x right, y down) of a camera point in front of the camera.
    std::array<double, 2> toPixel(const std::array<double, 3>& camera) const;
};

// view: world to GL eye (row-major, acting on column vectors, as RigDraw::view); the
// picture's size in pixels.
PinholeCamera pinholeCamera(const std::array<double, 16>& view, int width, int height);

// The distance along the viewing axis of a depth-buffer value (0 near .. 1 far), through the
// view's depth range.
double viewDistance(double depthBufferValue);
