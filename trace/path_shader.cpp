#include "trace/path_shader.h"

#include "trace/camera.h"
#include "trace/random.h"
#include "trace/world_shapes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace {

// No path has more surface points than this, however long the roulette lets it run, and no
// ray passes through more see-through layers.
constexpr int kMaxVertices = 256;
constexpr int kMaxLayers = 64;

double offsetFor(const Vec3& p) {
    const double size = std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z)));
    return 1e-7 * (1 + size);
}

// Unit vectors at right angles to n (unit) and to each other.
void basisAround(const Vec3& n, Vec3& a, Vec3& b) {
    a = normalize(std::fabs(n.x) > 0.5 ? cross(n, {0, 1, 0}) : cross(n, {1, 0, 0}));
    b = cross(n, a);
}

// A direction in the cone of this cosine round axis, uniform over its solid angle.
Vec3 inCone(const Vec3& axis, double cosHalfAngle, SampleRandom& random) {
    if (cosHalfAngle >= 1) return axis;
    const double c = 1 - random.next() * (1 - cosHalfAngle);
    const double s = std::sqrt(std::fmax(0.0, 1 - c * c));
    const double phi = 2 * M_PI * random.next();
    Vec3 a, b;
    basisAround(axis, a, b);
    return axis * c + a * (s * std::cos(phi)) + b * (s * std::sin(phi));
}

// Cosine-weighted over the hemisphere round n, as a Lambertian surface scatters.
Vec3 cosineWeighted(const Vec3& n, SampleRandom& random) {
    const double r = std::sqrt(random.next()), phi = 2 * M_PI * random.next();
    Vec3 a, b;
    basisAround(n, a, b);
    return normalize(n * std::sqrt(std::fmax(0.0, 1 - r * r)) + a * (r * std::cos(phi)) + b * (r * std::sin(phi)));
}

const SurfaceMaterial kWhite;

Vec3 asVec3(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }

}  // namespace

struct PathShader::Surface {
    Vec3 point;     // where the ray met the surface
    Vec3 lifted;    // the point moved off the flat triangle toward the smooth surface its normals describe
    Vec3 geometric; // unit, toward the side the ray came from
    Vec3 normal;    // the smooth shading normal on that side
    Vec3 albedo{1, 1, 1};
    double alpha = 1;
};

PathShader::PathShader(const World& world, const PosedScene& scene, const TraceOptions& options)
    : world(world), scene(scene), sky(options.sky), bounces(options.bounces),
      background(options.transparent ? Vec3{0, 0, 0} : options.background) {
    for (const DirectionalLight& light : scene.scene.lights) toLight.push_back(normalize(-light.direction));
    cosHalfAngle = std::cos(options.lightSizeDegrees * M_PI / 360.0);
    for (const SurfaceMaterial& m : *scene.materials) seeThrough = seeThrough || m.alphaMode != AlphaMode::Opaque;
}

bool PathShader::describe(const Ray& ray, const Hit& hit, Surface& s) const {
    s.point = ray.origin + ray.direction * hit.t;
    s.geometric = normalize(hit.normal);
    if (dot(s.geometric, ray.direction) > 0) s.geometric = -s.geometric;
    s.normal = s.geometric;
    s.lifted = s.point;
    s.albedo = {1, 1, 1};
    s.alpha = 1;
    if (hit.material < 0 || hit.material >= static_cast<int>(scene.surfaces.size()) || hit.corners[0] < 0) return true;
    const SurfaceMesh& mesh = scene.surfaces[hit.material];
    const SurfacePrimitive& primitive = *mesh.primitive;
    const SurfaceMaterial& material = primitive.material >= 0 ? (*scene.materials)[primitive.material] : kWhite;

    Vec3 corner[3];
    for (int k = 0; k < 3; ++k) corner[k] = mesh.toWorld.point(asVec3(primitive.points[hit.corners[k]]));
    // The hit's barycentric weights from the triangle's own plane, in doubles.
    const Vec3 e1 = corner[1] - corner[0], e2 = corner[2] - corner[0], d = s.point - corner[0];
    const double d00 = dot(e1, e1), d01 = dot(e1, e2), d11 = dot(e2, e2), d20 = dot(d, e1), d21 = dot(d, e2);
    const double denominator = d00 * d11 - d01 * d01;
    double w1 = denominator != 0 ? (d11 * d20 - d01 * d21) / denominator : 0;
    double w2 = denominator != 0 ? (d00 * d21 - d01 * d20) / denominator : 0;
    w1 = std::clamp(w1, 0.0, 1.0);
    w2 = std::clamp(w2, 0.0, 1.0 - w1);
    const double w[3] = {1 - w1 - w2, w1, w2};

    if (!primitive.normals.empty()) {
        Vec3 n[3];
        Vec3 smooth;
        for (int k = 0; k < 3; ++k) {
            n[k] = normalize(mesh.toObject.transposedVector(asVec3(primitive.normals[hit.corners[k]])));
            smooth = smooth + n[k] * w[k];
        }
        smooth = normalize(smooth);
        const double side = dot(smooth, s.geometric) < 0 ? -1 : 1;
        if (dot(smooth, smooth) > 0.5) s.normal = smooth * side;
        // The shadow terminator: shadow rays start from where the smooth surface would be, the
        // point lifted above each corner's tangent plane it lies under, so a coarse mesh does
        // not shadow its own lit side in facets.
        Vec3 lift;
        for (int k = 0; k < 3; ++k) {
            const Vec3 nk = n[k] * side;
            const double below = std::fmin(0.0, dot(s.point - corner[k], nk));
            lift = lift - nk * (below * w[k]);
        }
        s.lifted = s.point + lift;
    }

    s.albedo = {material.baseColor[0], material.baseColor[1], material.baseColor[2]};
    s.alpha = material.baseColor[3];
    if (material.texture >= 0 && !primitive.texcoords.empty()) {
        double u = 0, v = 0;
        for (int k = 0; k < 3; ++k) {
            u += w[k] * primitive.texcoords[hit.corners[k]][0];
            v += w[k] * primitive.texcoords[hit.corners[k]][1];
        }
        const std::array<double, 4> texel = (*scene.textures)[material.texture].lookUp(u, v);
        s.albedo = mul(s.albedo, Vec3{texel[0], texel[1], texel[2]});
        s.alpha *= texel[3];
    }
    if (material.alphaMode == AlphaMode::Opaque) s.alpha = 1;
    if (material.alphaMode == AlphaMode::Mask) s.alpha = s.alpha >= material.alphaCutoff ? 1 : 0;
    return true;
}

double PathShader::alphaAt(const Hit& hit, const Ray& ray) const {
    if (hit.material < 0 || hit.material >= static_cast<int>(scene.surfaces.size())) return 1;
    const int m = scene.surfaces[hit.material].primitive->material;
    if (m < 0 || (*scene.materials)[m].alphaMode == AlphaMode::Opaque) return 1;
    Surface s;
    describe(ray, hit, s);
    return s.alpha;
}

bool PathShader::nearestSurface(Ray ray, double tMin, SampleRandom& random, Surface& surface) {
    for (int layer = 0; layer < kMaxLayers; ++layer) {
        Hit hit;
        if (!world.nearestHit(ray, tMin, 1e300, hit)) return false;
        describe(ray, hit, surface);
        // Stochastic transparency: met in proportion to the surface's alpha, else passed.
        if (surface.alpha >= 1 || random.next() < surface.alpha) return true;
        ray.origin = surface.point;
        tMin = offsetFor(surface.point) / std::sqrt(dot(ray.direction, ray.direction));
    }
    return false;
}

double PathShader::transmittance(const Ray& start) {
    ++shadowRays;
    if (!seeThrough) return world.anyHit(start, 0, 1e300) ? 0 : 1;
    // What passes every layer on the way, in proportion to each one's alpha.
    Ray ray = start;
    double tMin = 0, passed = 1;
    for (int layer = 0; layer < kMaxLayers; ++layer) {
        Hit hit;
        if (!world.nearestHit(ray, tMin, 1e300, hit)) return passed;
        passed *= 1 - alphaAt(hit, ray);
        if (passed <= 0) return 0;
        ray.origin = ray.origin + ray.direction * hit.t;
        tMin = offsetFor(ray.origin);
    }
    return 0;
}

Vec3 PathShader::tracePath(const Ray& cameraRay, uint64_t seed, bool& met) {
    SampleRandom random(seed);
    Surface s;
    met = nearestSurface(cameraRay, 0, random, s);
    if (!met) return background;
    Vec3 radiance, throughput{1, 1, 1};
    for (int vertex = 0;; ++vertex) {
        const Vec3 start = s.lifted + s.geometric * offsetFor(s.lifted);
        for (size_t l = 0; l < toLight.size(); ++l) {
            const Vec3 w = inCone(toLight[l], cosHalfAngle, random);
            // Lit by the smooth normal; a light behind the facet itself is left to the shadow
            // ray from the lifted point, which clears the facet where the smooth surface would.
            const double lambert = dot(s.normal, w);
            if (lambert <= 0) continue;
            const double passed = transmittance({start, w});
            if (passed <= 0) continue;
            radiance = radiance + mul(mul(throughput, s.albedo), scene.scene.lights[l].color) * (lambert * passed);
        }
        // On, cosine-weighted: what it meets lights this point by the sky or by a bounce.
        const Vec3 w = cosineWeighted(s.normal, random);
        if (dot(s.geometric, w) <= 0) break;
        throughput = mul(throughput, s.albedo);
        Surface next;
        if (!nearestSurface({start, w}, 0, random, next)) {
            radiance = radiance + throughput * sky;
            break;
        }
        if (vertex + 1 >= kMaxVertices) break;
        if (vertex + 1 > bounces) {
            // Russian roulette: on with the chance of the light the path still carries, its
            // weight raised to match, so the mean stays that of a path of any length.
            const double carry = std::fmin(0.95, std::fmax(throughput.x, std::fmax(throughput.y, throughput.z)));
            if (!(random.next() < carry)) break;
            throughput = throughput * (1 / carry);
        }
        s = next;
    }
    return radiance;
}

void PathShader::trace(const Ray* rays, const uint64_t* seeds, int count, Vec3* colours, bool* met) {
    primaryRays += count;
    for (int i = 0; i < count; ++i) colours[i] = tracePath(rays[i], seeds[i], met[i]);
}

TracedPicture tracePosedScene(const PosedScene& scene, const TraceOptions& options, const TraceProgress& progress,
                              TraceStats* stats) {
    if (stats != nullptr) *stats = TraceStats();
    const int width = std::max(options.width, 1), height = std::max(options.height, 1);
    CameraRays camera(scene.camera.position, scene.camera.forward, scene.camera.up, scene.camera.fovDegrees, width, height);
    camera.lensRadius = options.aperture;
    // In focus by default: the plane through the middle of what the file shows.
    camera.focusDistance = options.focus > 0 ? options.focus : dot(scene.centre - camera.origin, camera.forward);
    if (!(camera.focusDistance > 0)) camera.focusDistance = 1;
    const auto buildStart = std::chrono::steady_clock::now();
    WorldShapes shapes = worldShapes(scene.scene);
    // Each primitive once, in its own coordinates, however many nodes place it.
    std::map<const SurfacePrimitive*, int> shared;
    for (const SurfaceMesh& mesh : scene.surfaces) {
        const auto found = shared.find(mesh.primitive.get());
        const int index = found != shared.end() ? found->second
                                                : addSharedMesh(shapes, mesh.primitive, mesh.primitive->points, mesh.primitive->corners);
        shared.emplace(mesh.primitive.get(), index);
        addInstance(shapes, index, mesh.toWorld);
    }
    const World world(std::move(shapes), options.threads);
    if (stats != nullptr)
        stats->buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart).count();
    return tracePicture(camera, options, [&] { return std::make_unique<PathShader>(world, scene, options); }, progress,
                        stats);
}

TracedPicture traceOpenShutter(const GltfScene& file, double seconds, double shutterSeconds, const TraceOptions& options,
                               const TraceProgress& progress) {
    const int moments = std::max(1, std::min(options.samples, 16));
    const size_t pixels = static_cast<size_t>(std::max(options.width, 0)) * std::max(options.height, 0);
    // Per pixel: the colour summed over the samples that met something, their count, and all.
    std::vector<double> colour(pixels * 3, 0.0), met(pixels, 0.0);
    double all = 0;
    TracedPicture out;
    for (int j = 0; j < moments; ++j) {
        TraceOptions o = options;
        o.samples = options.samples / moments + (j < options.samples % moments ? 1 : 0);
        o.seed = mixBits(options.seed ^ mixBits(static_cast<uint64_t>(j) + 1));
        const TraceProgress share = [&](double done) {
            if (progress) progress((j + done) / moments);
        };
        const double at = seconds + (j + 0.5) / moments * shutterSeconds;
        const TracedPicture picture = tracePosedScene(file.posedAt(at), o, share);
        for (size_t i = 0; i < pixels; ++i) {
            const double covered = o.samples * (picture.alpha.empty() ? 1.0 : picture.alpha[i] / 255.0);
            met[i] += covered;
            for (int c = 0; c < 3; ++c) colour[i * 3 + c] += covered * picture.rgb[i * 3 + c];
        }
        all += o.samples;
        if (j == 0) out = picture;
    }
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c)
            out.rgb[i * 3 + c] = static_cast<unsigned char>(met[i] > 0 ? std::lround(colour[i * 3 + c] / met[i]) : 0);
        if (!out.alpha.empty()) out.alpha[i] = static_cast<unsigned char>(std::lround(255 * met[i] / all));
    }
    return out;
}
