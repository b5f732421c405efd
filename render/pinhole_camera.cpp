#include "render/pinhole_camera.h"

#include <cmath>

PinholeCamera pinholeCamera(const std::array<double, 16>& view, int width, int height) {
    PinholeCamera camera;
    camera.width = width;
    camera.height = height;
    camera.yfov = kViewFieldOfViewDegrees * M_PI / 180.0;
    // The projection keeps the aspect of the picture, so both focal lengths are the vertical one.
    const double f = height / 2.0 / std::tan(camera.yfov / 2.0);
    camera.K = {{{f, 0, width / 2.0}, {0, f, height / 2.0}, {0, 0, 1}}};
    // GL's eye looks down -z with y up: y and z turn over.
    const double flip[3] = {1, -1, -1};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) camera.R[r][c] = flip[r] * view[r * 4 + c];
        camera.t[r] = flip[r] * view[r * 4 + 3];
    }
    return camera;
}

std::array<double, 3> PinholeCamera::toCamera(const std::array<double, 3>& world) const {
    std::array<double, 3> p{};
    for (int r = 0; r < 3; ++r) p[r] = R[r][0] * world[0] + R[r][1] * world[1] + R[r][2] * world[2] + t[r];
    return p;
}

std::array<double, 2> PinholeCamera::toPixel(const std::array<double, 3>& p) const {
    return {K[0][0] * p[0] / p[2] + K[0][2], K[1][1] * p[1] / p[2] + K[1][2]};
}

double viewDistance(double depth) {
    const double ndc = 2.0 * depth - 1.0;
    return 2.0 * kViewFar * kViewNear / ((kViewFar + kViewNear) - ndc * (kViewFar - kViewNear));
}
