#include "trace/renderer.h"

#include "trace/bvh.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Spheres, boxes and cones are hit in their own coordinates; triangles in the world's.
struct Solid {
    ShapeKind kind;
    Affine toObject;
    double height, bottomRadius, topRadius;
    int material;
};

struct Triangle {
    Vec3 p0, e1, e2;
    Vec3 normal;
    int material;
};

constexpr uint32_t kTriangleBit = 0x80000000u;
constexpr double kEdgeSlack = 1e-9;

struct Ray {
    Vec3 origin;
    Vec3 direction;
};

struct Hit {
    double t;
    Vec3 normal;  // not normalised, either side
    int material = -1;
};

// Of the two roots of a t^2 + 2 b t + c, the nearest in (tMin, tMax).
bool nearestRoot(double a, double b, double c, double tMin, double tMax, double& t) {
    if (a == 0) return false;
    const double disc = b * b - a * c;
    if (disc < 0) return false;
    const double s = std::sqrt(disc);
    // The numerically stable pair.
    const double q = b > 0 ? -(b + s) : -(b - s);
    double t0 = q / a;
    double t1 = q != 0 ? c / q : t0;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > tMin && t0 < tMax) {
        t = t0;
        return true;
    }
    if (t1 > tMin && t1 < tMax) {
        t = t1;
        return true;
    }
    return false;
}

bool hitSphere(const Vec3& o, const Vec3& d, double tMin, double tMax, double& t, Vec3& n) {
    if (!nearestRoot(dot(d, d), dot(o, d), dot(o, o) - 1, tMin, tMax, t)) return false;
    n = o + d * t;
    return true;
}

bool hitBox(const Vec3& o, const Vec3& d, double tMin, double tMax, double& t, Vec3& n) {
    double lo = tMin, hi = tMax;
    int loAxis = -1, hiAxis = -1;
    const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (ds[axis] == 0) {
            if (os[axis] < -0.5 || os[axis] > 0.5) return false;
            continue;
        }
        const double inv = 1 / ds[axis];
        double ta = (-0.5 - os[axis]) * inv, tb = (0.5 - os[axis]) * inv;
        if (ta > tb) std::swap(ta, tb);
        if (ta > lo) {
            lo = ta;
            loAxis = axis;
        }
        if (tb < hi) {
            hi = tb;
            hiAxis = axis;
        }
        if (lo > hi) return false;
    }
    // Entering through a face, or from inside leaving through one.
    const int axis = loAxis >= 0 ? loAxis : hiAxis;
    t = loAxis >= 0 ? lo : hi;
    if (axis < 0 || !(t > tMin && t < tMax)) return false;
    n = {axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
    return true;
}

// The side x^2 + y^2 = r(z)^2 between z = 0 and z = height, and a cap at each end whose radius
// is above zero, as the OpenGL cylinder draws them.
bool hitCone(const Solid& s, const Vec3& o, const Vec3& d, double tMin, double tMax, double& t, Vec3& n) {
    bool hit = false;
    const double h = s.height, r1 = s.bottomRadius, r2 = s.topRadius;
    const double zLo = std::fmin(0.0, h), zHi = std::fmax(0.0, h);
    if (h != 0) {
        const double k = (r2 - r1) / h;
        const double rO = r1 + k * o.z;  // the radius at the origin's height
        const double a = d.x * d.x + d.y * d.y - k * k * d.z * d.z;
        const double b = o.x * d.x + o.y * d.y - k * d.z * rO;
        const double c = o.x * o.x + o.y * o.y - rO * rO;
        if (a != 0) {
            const double disc = b * b - a * c;
            if (disc >= 0) {
                const double sq = std::sqrt(disc);
                double roots[2] = {(-b - sq) / a, (-b + sq) / a};
                if (roots[0] > roots[1]) std::swap(roots[0], roots[1]);
                for (double root : roots) {
                    if (!(root > tMin && root < tMax)) continue;
                    const double z = o.z + d.z * root;
                    if (z < zLo || z > zHi) continue;
                    const Vec3 p = o + d * root;
                    t = root;
                    tMax = root;
                    n = {p.x, p.y, -k * (r1 + k * z)};
                    hit = true;
                    break;
                }
            }
        } else if (b != 0) {
            const double root = -c / (2 * b);
            const double z = o.z + d.z * root;
            if (root > tMin && root < tMax && z >= zLo && z <= zHi) {
                const Vec3 p = o + d * root;
                t = root;
                tMax = root;
                n = {p.x, p.y, -k * (r1 + k * z)};
                hit = true;
            }
        }
    }
    if (d.z != 0) {
        const double caps[2][2] = {{0.0, r1}, {h, r2}};
        for (const auto& cap : caps) {
            if (!(cap[1] > 0)) continue;
            const double root = (cap[0] - o.z) / d.z;
            if (!(root > tMin && root < tMax)) continue;
            const double x = o.x + d.x * root, y = o.y + d.y * root;
            if (x * x + y * y > cap[1] * cap[1]) continue;
            t = root;
            tMax = root;
            n = {0, 0, 1};
            hit = true;
        }
    }
    return hit;
}

bool hitSolid(const Solid& s, const Ray& ray, double tMin, double tMax, double& t, Vec3& n) {
    const Vec3 o = s.toObject.point(ray.origin);
    const Vec3 d = s.toObject.vector(ray.direction);
    bool hit = false;
    Vec3 objectNormal;
    switch (s.kind) {
        case ShapeKind::Sphere: hit = hitSphere(o, d, tMin, tMax, t, objectNormal); break;
        case ShapeKind::Box: hit = hitBox(o, d, tMin, tMax, t, objectNormal); break;
        case ShapeKind::Cone: hit = hitCone(s, o, d, tMin, tMax, t, objectNormal); break;
        case ShapeKind::Mesh: break;
    }
    // Normals go back by the inverse transpose, which is the transpose of toObject.
    if (hit) n = s.toObject.transposedVector(objectNormal);
    return hit;
}

bool hitTriangle(const Triangle& tri, const Ray& ray, double tMin, double tMax, double& t) {
    const Vec3 p = cross(ray.direction, tri.e2);
    const double det = dot(tri.e1, p);
    if (det == 0) return false;
    const double inv = 1 / det;
    const Vec3 s = ray.origin - tri.p0;
    // A hair of overlap along the edges, so a ray through an edge two faces share is not lost
    // to rounding in both.
    const double u = dot(s, p) * inv;
    if (u < -kEdgeSlack || u > 1 + kEdgeSlack) return false;
    const Vec3 q = cross(s, tri.e1);
    const double v = dot(ray.direction, q) * inv;
    if (v < -kEdgeSlack || u + v > 1 + kEdgeSlack) return false;
    const double root = dot(tri.e2, q) * inv;
    if (!(root > tMin && root < tMax)) return false;
    t = root;
    return true;
}

class World {
public:
    explicit World(const Scene& scene) {
        std::vector<Bounds> boxes;
        for (const SceneObject& object : scene.objects) {
            const int material = static_cast<int>(materials.size());
            materials.push_back(object.material);
            if (object.kind == ShapeKind::Mesh) {
                addMesh(object, material, boxes);
                continue;
            }
            Solid solid{object.kind, Affine(), object.height, object.bottomRadius, object.topRadius, material};
            // A map that squashes the shape flat leaves nothing to see.
            if (!invert(object.toWorld, solid.toObject)) continue;
            refs.push_back(static_cast<uint32_t>(solids.size()));
            boxes.push_back(solidBounds(object));
            solids.push_back(solid);
        }
        bvh = buildBvh(boxes);
        // The tree's leaves name shapes directly.
        for (uint32_t& entry : bvh.order) entry = refs[entry];
    }

    const SceneMaterial& material(int index) const { return materials[index]; }

    // The nearest hit in (tMin, tMax), or any hit at all when anyHit is set.
    bool intersect(const Ray& ray, double tMin, double tMax, bool anyHit, Hit& hit) const {
        if (bvh.nodes.empty()) return false;
        const Vec3 inv{1 / ray.direction.x, 1 / ray.direction.y, 1 / ray.direction.z};
        double entry = 0;
        if (!entersBox(bvh.nodes[0].bounds, ray.origin, inv, tMin, tMax, entry)) return false;
        // Nodes put off for later, with where the ray enters them: one met after a nearer hit
        // is skipped unopened.
        struct Pending {
            uint32_t node;
            double entry;
        };
        Pending stack[kMaxBvhDepth + 1];
        int top = 0;
        uint32_t node = 0;
        bool found = false;
        for (;;) {
            const BvhNode& n = bvh.nodes[node];
            if (n.count == 0) {
                // Both children's boxes, the nearer one first.
                uint32_t a = node + 1, b = n.first;
                double ta = 0, tb = 0;
                const bool hitA = entersBox(bvh.nodes[a].bounds, ray.origin, inv, tMin, tMax, ta);
                const bool hitB = entersBox(bvh.nodes[b].bounds, ray.origin, inv, tMin, tMax, tb);
                if (hitA && hitB) {
                    if (tb < ta) {
                        std::swap(a, b);
                        std::swap(ta, tb);
                    }
                    stack[top++] = {b, tb};
                    node = a;
                    continue;
                }
                if (hitA || hitB) {
                    node = hitA ? a : b;
                    continue;
                }
            } else {
                for (uint32_t i = n.first; i < n.first + n.count; ++i) {
                    const uint32_t shape = bvh.order[i];
                    double t;
                    if (shape & kTriangleBit) {
                        const Triangle& tri = triangles[shape & ~kTriangleBit];
                        if (!hitTriangle(tri, ray, tMin, tMax, t)) continue;
                        hit.normal = tri.normal;
                        hit.material = tri.material;
                    } else {
                        const Solid& s = solids[shape];
                        Vec3 normal;
                        if (!hitSolid(s, ray, tMin, tMax, t, normal)) continue;
                        hit.normal = normal;
                        hit.material = s.material;
                    }
                    hit.t = t;
                    tMax = t;
                    found = true;
                    if (anyHit) return true;
                }
            }
            do {
                if (top == 0) return found;
                --top;
            } while (stack[top].entry > tMax);
            node = stack[top].node;
        }
    }

private:
    std::vector<SceneMaterial> materials;
    std::vector<Solid> solids;
    std::vector<Triangle> triangles;
    std::vector<uint32_t> refs;  // per box given to the tree: the shape it bounds
    Bvh bvh;

    // Plain comparisons rather than fmin and fmax, which are library calls; a NaN from a
    // zero direction against a face in line with the origin falls to the other operand.
    static double lesser(double a, double b) { return a < b ? a : b; }
    static double greater(double a, double b) { return a > b ? a : b; }

    // Whether the ray meets the box within (tMin, tMax), and where it enters.
    static bool entersBox(const Bounds& b, const Vec3& o, const Vec3& inv, double tMin, double tMax, double& entry) {
        double t0 = (b.lo.x - o.x) * inv.x, t1 = (b.hi.x - o.x) * inv.x;
        double lo = greater(tMin, lesser(t0, t1)), hi = lesser(tMax, greater(t0, t1));
        t0 = (b.lo.y - o.y) * inv.y;
        t1 = (b.hi.y - o.y) * inv.y;
        lo = greater(lo, lesser(t0, t1));
        hi = lesser(hi, greater(t0, t1));
        t0 = (b.lo.z - o.z) * inv.z;
        t1 = (b.hi.z - o.z) * inv.z;
        lo = greater(lo, lesser(t0, t1));
        hi = lesser(hi, greater(t0, t1));
        entry = lo;
        return lo <= hi;
    }

    static Bounds solidBounds(const SceneObject& object) {
        const Affine& m = object.toWorld;
        Bounds b;
        if (object.kind == ShapeKind::Sphere) {
            // The exact box of an ellipsoid: along each world axis, the length of its row.
            const Vec3 c{m.at(0, 3), m.at(1, 3), m.at(2, 3)};
            Vec3 half;
            half.x = std::sqrt(m.at(0, 0) * m.at(0, 0) + m.at(0, 1) * m.at(0, 1) + m.at(0, 2) * m.at(0, 2));
            half.y = std::sqrt(m.at(1, 0) * m.at(1, 0) + m.at(1, 1) * m.at(1, 1) + m.at(1, 2) * m.at(1, 2));
            half.z = std::sqrt(m.at(2, 0) * m.at(2, 0) + m.at(2, 1) * m.at(2, 1) + m.at(2, 2) * m.at(2, 2));
            b.add(c - half);
            b.add(c + half);
            return b;
        }
        Vec3 lo{-0.5, -0.5, -0.5}, hi{0.5, 0.5, 0.5};
        if (object.kind == ShapeKind::Cone) {
            const double r = std::fmax(std::fabs(object.bottomRadius), std::fabs(object.topRadius));
            lo = {-r, -r, std::fmin(0.0, object.height)};
            hi = {r, r, std::fmax(0.0, object.height)};
        }
        for (int corner = 0; corner < 8; ++corner)
            b.add(m.point({corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z}));
        return padded(b);
    }

    // Room for rounding, so a ray grazing a surface, or meeting a flat one, is not cut off by
    // its box.
    static Bounds padded(Bounds b) {
        const double size = std::fmax(b.hi.x - b.lo.x, std::fmax(b.hi.y - b.lo.y, b.hi.z - b.lo.z));
        const double far = std::fmax(std::fmax(std::fabs(b.lo.x), std::fabs(b.hi.x)),
                                     std::fmax(std::fmax(std::fabs(b.lo.y), std::fabs(b.hi.y)),
                                               std::fmax(std::fabs(b.lo.z), std::fabs(b.hi.z))));
        const double pad = 1e-9 * size + 1e-12 * far + 1e-300;
        b.lo = b.lo - Vec3{pad, pad, pad};
        b.hi = b.hi + Vec3{pad, pad, pad};
        return b;
    }

    void addMesh(const SceneObject& object, int material, std::vector<Bounds>& boxes) {
        std::vector<Vec3> world(object.points.size());
        for (size_t i = 0; i < world.size(); ++i) world[i] = object.toWorld.point(object.points[i]);
        for (const std::vector<int>& face : object.faces) {
            // Polygons as fans from their first point.
            for (size_t k = 1; k + 1 < face.size(); ++k) {
                const Vec3 a = world[face[0]], b = world[face[k]], c = world[face[k + 1]];
                Triangle tri{a, b - a, c - a, cross(b - a, c - a), material};
                // Faces with no area, or placed beyond what doubles hold, show nothing.
                const double n = dot(tri.normal, tri.normal);
                if (!(n > 0) || !std::isfinite(n)) continue;
                Bounds box;
                box.add(a);
                box.add(b);
                box.add(c);
                refs.push_back(kTriangleBit | static_cast<uint32_t>(triangles.size()));
                boxes.push_back(padded(box));
                triangles.push_back(tri);
            }
        }
    }
};

struct CameraRays {
    Vec3 origin, forward, right, up;  // right and up scaled to the picture's half width and height

    CameraRays(const SceneCamera& camera, int width, int height) : origin(camera.position) {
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

    // (sx, sy) in [-1, 1]: from the picture's left to right and bottom to top.
    Ray through(double sx, double sy) const { return {origin, forward + right * sx + up * sy}; }
};

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Where sample k of pixel (x, y) falls in the pixel, from a hash of the three: the same
// wherever and whenever it is computed. A square count is stratified, one sample per cell.
void samplePosition(int x, int y, int k, int samples, int grid, double& u, double& v) {
    if (samples == 1) {
        u = v = 0.5;
        return;
    }
    const uint64_t h = mix((static_cast<uint64_t>(y) << 40) ^ (static_cast<uint64_t>(x) << 20) ^
                           static_cast<uint64_t>(k) ^ mix(static_cast<uint64_t>(samples)));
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

struct Shader {
    const World& world;
    const std::vector<DirectionalLight>& lights;
    std::vector<Vec3> toLight;  // unit vectors toward each light
    uint64_t primary = 0;
    uint64_t shadow = 0;

    Shader(const World& world, const std::vector<DirectionalLight>& lights) : world(world), lights(lights) {
        for (const DirectionalLight& light : lights) toLight.push_back(normalize(-light.direction));
    }

    Vec3 trace(const Ray& ray) {
        ++primary;
        Hit hit;
        if (!world.intersect(ray, 0, 1e300, false, hit)) return kBackground;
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
            ++shadow;
            Hit blocker;
            if (world.intersect({start, toLight[i]}, 0, 1e300, true, blocker)) continue;
            colour = colour + mul(m.diffuse, lights[i].color) * lambert;
        }
        return colour;
    }
};

unsigned char toByte(double c) {
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return static_cast<unsigned char>(c * 255 + 0.5);
}

}  // namespace

TracedPicture traceScene(const Scene& scene, const TraceOptions& options, const TraceProgress& progress,
                    TraceStats* stats) {
    TracedPicture picture;
    picture.width = options.width;
    picture.height = options.height;
    picture.rgb.assign(static_cast<size_t>(options.width) * options.height * 3, 0);
    if (options.width <= 0 || options.height <= 0) return picture;

    const World world(scene);
    const CameraRays camera(scene.camera, options.width, options.height);
    const int samples = std::max(options.samples, 1);
    int grid = static_cast<int>(std::lround(std::sqrt(static_cast<double>(samples))));
    if (grid * grid != samples) grid = 0;

    const int tilesX = (options.width + kTileSize - 1) / kTileSize;
    const int tilesY = (options.height + kTileSize - 1) / kTileSize;
    const int tiles = tilesX * tilesY;
    int threads = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::max(1, std::min(threads, tiles));

    std::atomic<int> nextTile{0};
    std::atomic<int> doneTiles{0};
    std::atomic<uint64_t> primaryRays{0}, shadowRays{0};
    std::mutex mutex;
    std::condition_variable finished;
    int running = threads;

    auto work = [&] {
        Shader shader(world, scene.lights);
        for (int tile = nextTile++; tile < tiles; tile = nextTile++) {
            const int x0 = (tile % tilesX) * kTileSize, y0 = (tile / tilesX) * kTileSize;
            const int x1 = std::min(x0 + kTileSize, options.width), y1 = std::min(y0 + kTileSize, options.height);
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    Vec3 sum;
                    for (int k = 0; k < samples; ++k) {
                        double u, v;
                        samplePosition(x, y, k, samples, grid, u, v);
                        const Ray ray = camera.through(2 * (x + u) / options.width - 1, 2 * (y + v) / options.height - 1);
                        sum = sum + shader.trace(ray);
                    }
                    const Vec3 c = sum * (1.0 / samples);
                    unsigned char* out = &picture.rgb[(static_cast<size_t>(y) * options.width + x) * 3];
                    out[0] = toByte(c.x);
                    out[1] = toByte(c.y);
                    out[2] = toByte(c.z);
                }
            }
            ++doneTiles;
        }
        primaryRays += shader.primary;
        shadowRays += shader.shadow;
        std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) finished.notify_all();
    };

    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(work);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
            if (progress) {
                lock.unlock();
                progress(static_cast<double>(doneTiles.load()) / tiles);
                lock.lock();
            }
        }
    }
    for (std::thread& t : pool) t.join();
    if (progress) progress(1.0);
    if (stats != nullptr) {
        stats->primaryRays = primaryRays;
        stats->shadowRays = shadowRays;
        stats->threads = threads;
    }
    return picture;
}
