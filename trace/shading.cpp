/*
 * Colours a batch of rays in two stages: the nearest hits give each ray its background or ambient
 * colour, then each light adds its diffuse share where a shadow ray gets through. Arrays indexed
 * by ray carry normals and shadow origins from the first stage to the second.
 */
#include "trace/shading.h"

#include "trace/renderer.h"

#include <algorithm>
#include <cmath>

Shader::Shader(const World& world, const std::vector<DirectionalLight>& lights) : world(world), lights(lights) {
    // Worked out once and indexed like lights, so that list must not change while the Shader
    // lives.
    for (const DirectionalLight& light : lights) toLight.push_back(normalize(-light.direction));
}

void Shader::trace(const Ray* rays, int count, Vec3* colours, bool* met) {
    primaryRays += count;
    Hit hits[kRayBatch];
    bool found[kRayBatch];
    world.nearestHits(rays, count, 0, 1e300, hits, found);
    if (met != nullptr) std::copy(found, found + count, met);
    Vec3 normals[kRayBatch];
    Ray toward[kRayBatch];  // the shadow rays, from just off each surface
    for (int i = 0; i < count; ++i) {
        if (!found[i]) {
            colours[i] = background;
            continue;
        }
        const Ray& ray = rays[i];
        Vec3 n = normalize(hits[i].normal);
        // Either side of a surface is lit alike: turn the normal toward the viewer.
        if (dot(n, ray.direction) > 0) n = -n;
        normals[i] = n;
        colours[i] = world.material(hits[i].material).ambient * kAmbientLevel;
        const Vec3 p = ray.origin + ray.direction * hits[i].t;
        const double size = std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z)));
        // Shadow rays start at t = 0, so this step off the surface keeps them from meeting it
        // again. It grows with the coordinates, as rounding does: 1e-6 at size 9.
        toward[i].origin = p + n * (1e-7 * (1 + size));
    }
    for (size_t l = 0; l < lights.size(); ++l) {
        bool facing[kRayBatch], blocked[kRayBatch];
        double lambert[kRayBatch];
        for (int i = 0; i < count; ++i) {
            facing[i] = false;
            if (!found[i]) continue;
            lambert[i] = dot(normals[i], toLight[l]);
            if (lambert[i] <= 0) continue;
            facing[i] = true;
            toward[i].direction = toLight[l];
            ++shadowRays;
        }
        world.anyHits(toward, count, facing, 0, 1e300, blocked);
        for (int i = 0; i < count; ++i) {
            // The order matters: blocked is read only for rays that were asked about.
            if (!facing[i] || blocked[i]) continue;
            colours[i] = colours[i] + mul(world.material(hits[i].material).diffuse, lights[l].color) * lambert[i];
        }
    }
}
