#include "trace/shading.h"

#include "trace/renderer.h"

#include <cmath>

Shader::Shader(const World& world, const std::vector<DirectionalLight>& lights) : world(world), lights(lights) {
    for (const DirectionalLight& light : lights) toLight.push_back(normalize(-light.direction));
}

Vec3 Shader::trace(const Ray& ray) {
    ++primaryRays;
    Hit hit;
    if (!world.nearestHit(ray, 0, 1e300, hit)) return kBackground;
    const SceneMaterial& m = world.material(hit.material);
    Vec3 n = normalize(hit.normal);
    // Either side of a surface is lit alike: turn the normal toward the viewer.
    if (dot(n, ray.direction) > 0) n = -n;
    Vec3 colour = m.ambient * kAmbientLevel;
    const Vec3 p = ray.origin + ray.direction * hit.t;
    const double size = std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z)));
    const Vec3 start = p + n * (1e-7 * (1 + size));
    for (size_t i = 0; i < lights.size(); ++i) {
        const double lambert = dot(n, toLight[i]);
        if (lambert <= 0) continue;
        ++shadowRays;
        if (world.anyHit({start, toLight[i]}, 0, 1e300)) continue;
        colour = colour + mul(m.diffuse, lights[i].color) * lambert;
    }
    return colour;
}
