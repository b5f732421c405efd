// What a camera ray shows: Lambert diffuse from each directional light the surface faces and
// no shape hides (one shadow ray a light), plus the fixed ambient level.
#pragma once

#include "trace/world.h"

#include <cstdint>
#include <vector>

class Shader {
public:
    Shader(const World& world, const std::vector<DirectionalLight>& lights);
    // What each of count <= kRayBatch camera rays shows, asked of the world together; met,
    // when given, tells which of them met something.
    void trace(const Ray* rays, int count, Vec3* colours, bool* met = nullptr);

    Vec3 background{0, 0, 0};  // what a ray that meets nothing shows

    uint64_t primaryRays = 0;
    uint64_t shadowRays = 0;

private:
    const World& world;
    const std::vector<DirectionalLight>& lights;
    std::vector<Vec3> toLight;  // unit vectors toward each light
};
