/*
 * Builds triangle lists for a sphere, a capped cylinder or cone, a box and a single triangle. The
 * round shapes take the same path: a table of sines and cosines for one turn, rings of vertices
 * laid out as GL strips or fans, and helpers that append those to the mesh as indexed triangles.
 * Indices count on from the vertices already there, so several pieces can share one mesh. Vertices
 * are repeated where strips, caps or faces meet, so each piece keeps its own normals and texture
 * coordinates.
 */
#include "gltf/quadric_meshes.h"

#include "draw/unit_cube.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

using Vec3 = std::array<float, 3>;
using Vec2 = std::array<float, 2>;

struct Vertex {
    Vec3 position;
    Vec3 normal;
    Vec2 texcoord;
};

// GL's quad strip: quad i is vertices 2i, 2i+1, 2i+3, 2i+2, split along its 2i..2i+3 diagonal
// into two triangles in the order (and from the corners) Mesa rasterises them.
void addQuadStrip(TriangleMesh& mesh, const std::vector<Vertex>& strip) {
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    for (const Vertex& v : strip) {
        mesh.positions.push_back(v.position);
        mesh.normals.push_back(v.normal);
        mesh.texcoords.push_back(v.texcoord);
    }
    // Four vertices make the first quad and two more each one after it. Written as i + 3 < size,
    // the test can't wrap below zero for a short or empty strip.
    for (std::uint32_t i = 0; i + 3 < strip.size(); i += 2) {
        // For the first quad in an empty mesh a, b, c, d are 0, 1, 3, 2, and the triangles 2, 0, 3
        // and 0, 1, 3.
        const std::uint32_t a = base + i, b = a + 1, c = a + 3, d = a + 2;
        mesh.indices.insert(mesh.indices.end(), {d, a, c, a, b, c});
    }
}

// GL's triangle fan: triangle i is vertices 0, i+1, i+2.
void addTriangleFan(TriangleMesh& mesh, const std::vector<Vertex>& fan) {
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    for (const Vertex& v : fan) {
        mesh.positions.push_back(v.position);
        mesh.normals.push_back(v.normal);
        mesh.texcoords.push_back(v.texcoord);
    }
    // A fan of n vertices gives n - 2 triangles: a centre and 5 rim points, the last repeating the
    // first, make 4.
    for (std::uint32_t i = 1; i + 1 < fan.size(); ++i)
        mesh.indices.insert(mesh.indices.end(), {base, base + i, base + i + 1});
}

// The sines and cosines of slices + 1 angles around a full turn, the last equal to the first.
void aroundCaches(int slices, std::vector<float>& sines, std::vector<float>& cosines) {
    sines.resize(slices + 1);
    cosines.resize(slices + 1);
    for (int i = 0; i < slices; ++i) {
        const float angle = static_cast<float>(2 * kPi * i / slices);
        sines[i] = static_cast<float>(std::sin(angle));
        cosines[i] = static_cast<float>(std::cos(angle));
    }
    // Copied rather than computed: the sine of a rounded 2 pi isn't exactly 0, and the seam would
    // be left with a hairline gap.
    sines[slices] = sines[0];
    cosines[slices] = cosines[0];
}

// A zero vector comes back unchanged instead of being divided by zero; the test is written so that
// a NaN length takes the same way out.
Vec3 unit(Vec3 v) {
    const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    if (!(length > 0)) return v;
    return {static_cast<float>(v[0] / length), static_cast<float>(v[1] / length), static_cast<float>(v[2] / length)};
}

// gluDisk(0, radius, slices, slices) in the plane z: a fan round the centre, then rings out.
void addDisk(TriangleMesh& mesh, double radius, int slices, float z, bool facingUp) {
    const int loops = slices;
    std::vector<float> sines, cosines;
    aroundCaches(slices, sines, cosines);
    const Vec3 normal{0, 0, facingUp ? 1.0f : -1.0f};
    auto at = [&](float r, int i) {
        const float tex = static_cast<float>(r / radius / 2);
        return Vertex{{r * sines[i], r * cosines[i], z}, normal, {tex * sines[i] + 0.5f, tex * cosines[i] + 0.5f}};
    };

    // The same expression as the last ring's inner radius below, so fan and rings meet exactly.
    // With radius 1 and 4 slices it is 0.25, and the rings run 1 to 0.75, 0.75 to 0.5, 0.5 to
    // 0.25.
    const float innermost = static_cast<float>(radius - radius * (static_cast<float>(loops - 1) / loops));
    std::vector<Vertex> fan{Vertex{{0, 0, z}, normal, {0.5f, 0.5f}}};
    // With x from the sine and y from the cosine, rising i goes clockwise seen from +z. A top cap
    // therefore walks it backwards to be counter-clockwise from its front; a bottom cap, seen from
    // -z, walks it forwards.
    if (facingUp) {
        for (int i = slices; i >= 0; --i) fan.push_back(at(innermost, i));
    } else {
        for (int i = 0; i <= slices; ++i) fan.push_back(at(innermost, i));
    }
    addTriangleFan(mesh, fan);

    for (int j = 0; j < loops - 1; ++j) {
        const float low = static_cast<float>(radius - radius * (static_cast<float>(j) / loops));
        const float high = static_cast<float>(radius - radius * (static_cast<float>(j + 1) / loops));
        std::vector<Vertex> strip;
        for (int i = 0; i <= slices; ++i) {
            if (facingUp) {
                strip.push_back(at(low, i));
                strip.push_back(at(high, i));
            } else {
                strip.push_back(at(high, i));
                strip.push_back(at(low, i));
            }
        }
        addQuadStrip(mesh, strip);
    }
}

}  // namespace

// Rings run from the +z pole at j = 0 to the -z pole at j = stacks. Normals come from the unscaled
// sines and cosines, so they don't depend on the radius.
TriangleMesh sphereMesh(double radius, int divisions) {
    const int slices = divisions, stacks = divisions;
    std::vector<float> sines, cosines;
    aroundCaches(slices, sines, cosines);
    std::vector<float> ringSin(stacks + 1), ringCos(stacks + 1), normalSin(stacks + 1), normalCos(stacks + 1);
    for (int j = 0; j <= stacks; ++j) {
        const float angle = static_cast<float>(kPi * j / stacks);
        normalSin[j] = static_cast<float>(std::sin(angle));
        normalCos[j] = static_cast<float>(std::cos(angle));
        ringSin[j] = static_cast<float>(radius * std::sin(angle));
        ringCos[j] = static_cast<float>(radius * std::cos(angle));
    }
    // The poles close to a point.
    ringSin[0] = 0;
    // The sine of a rounded pi is a tiny number, not 0, so this pole needs closing by hand.
    ringSin[stacks] = 0;

    TriangleMesh mesh;
    for (int j = 0; j < stacks; ++j) {
        std::vector<Vertex> strip;
        for (int i = 0; i <= slices; ++i) {
            // s falls from 1 to 0 round the turn, so the seam's two columns share positions but
            // not s, and can't be merged.
            const float s = 1 - static_cast<float>(i) / slices;
            strip.push_back({{ringSin[j + 1] * sines[i], ringSin[j + 1] * cosines[i], ringCos[j + 1]},
                             {sines[i] * normalSin[j + 1], cosines[i] * normalSin[j + 1], normalCos[j + 1]},
                             {s, 1 - static_cast<float>(j + 1) / stacks}});
            strip.push_back({{ringSin[j] * sines[i], ringSin[j] * cosines[i], ringCos[j]},
                             {sines[i] * normalSin[j], cosines[i] * normalSin[j], normalCos[j]},
                             {s, 1 - static_cast<float>(j) / stacks}});
        }
        addQuadStrip(mesh, strip);
    }
    return mesh;
}

TriangleMesh cylinderMesh(double height, double r1, double r2, int divisions) {
    const int slices = divisions, stacks = divisions;
    std::vector<float> sines, cosines;
    aroundCaches(slices, sines, cosines);
    const double deltaRadius = r1 - r2;
    const double length = std::sqrt(deltaRadius * deltaRadius + height * height);

    TriangleMesh mesh;
    // Only a height of 0 with equal radii gives length 0; there is no side to draw then, nor a
    // slope to divide by.
    if (length > 0) {
        // The normal is square to the slanted side: height 4 with radii 3 and 0 gives length 5,
        // hence 0.8 outwards and 0.6 towards +z, the narrowing end.
        const float xyNormal = static_cast<float>(height / length);
        const float zNormal = static_cast<float>(deltaRadius / length);
        for (int j = 0; j < stacks; ++j) {
            const float zLow = static_cast<float>(j * height / stacks);
            const float zHigh = static_cast<float>((j + 1) * height / stacks);
            const float low = static_cast<float>(r1 - deltaRadius * (static_cast<float>(j) / stacks));
            const float high = static_cast<float>(r1 - deltaRadius * (static_cast<float>(j + 1) / stacks));
            std::vector<Vertex> strip;
            for (int i = 0; i <= slices; ++i) {
                const Vec3 normal = unit({xyNormal * sines[i], xyNormal * cosines[i], zNormal});
                const float s = 1 - static_cast<float>(i) / slices;
                strip.push_back({{low * sines[i], low * cosines[i], zLow}, normal, {s, static_cast<float>(j) / stacks}});
                strip.push_back(
                    {{high * sines[i], high * cosines[i], zHigh}, normal, {s, static_cast<float>(j + 1) / stacks}});
            }
            addQuadStrip(mesh, strip);
        }
    }
    // A radius of 0 is a cone's tip: no cap, and no division by that radius in addDisk.
    if (r1 > 0) addDisk(mesh, r1, divisions, 0.0f, false);
    if (r2 > 0) addDisk(mesh, r2, divisions, static_cast<float>(height), true);
    return mesh;
}

TriangleMesh boxMesh(double x, double y, double z) {
    const Vec3 size{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    TriangleMesh mesh;
    for (const UnitCubeFace& face : kUnitCubeFaces) {
        // Each face gets vertices of its own, since a corner where three faces meet needs three
        // normals.
        const auto base = static_cast<std::uint32_t>(mesh.positions.size());
        // The scaled normal, as GL_NORMALIZE turns the scaled cube's normal.
        const Vec3 normal = unit({static_cast<float>(face.normal[0]) / size[0], static_cast<float>(face.normal[1]) / size[1],
                                  static_cast<float>(face.normal[2]) / size[2]});
        for (const auto& c : face.corners) {
            mesh.positions.push_back({static_cast<float>(c[0]) * size[0], static_cast<float>(c[1]) * size[1],
                                      static_cast<float>(c[2]) * size[2]});
            mesh.normals.push_back(normal);
            mesh.texcoords.push_back({0, 0});
        }
        mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return mesh;
}

// Takes nine doubles, three corners of x, y, z. Their order decides the front: (0,0,0), (1,0,0),
// (0,1,0) gives the normal (0,0,1). Coinciding corners give a zero normal, which unit leaves as it
// is.
TriangleMesh triangleMesh(const double* p) {
    const double ux = p[3] - p[0], uy = p[4] - p[1], uz = p[5] - p[2];
    const double vx = p[6] - p[0], vy = p[7] - p[1], vz = p[8] - p[2];
    const Vec3 normal = unit({static_cast<float>(uy * vz - uz * vy), static_cast<float>(uz * vx - ux * vz),
                              static_cast<float>(ux * vy - uy * vx)});
    TriangleMesh mesh;
    for (int i = 0; i < 3; ++i) {
        mesh.positions.push_back(
            {static_cast<float>(p[3 * i]), static_cast<float>(p[3 * i + 1]), static_cast<float>(p[3 * i + 2])});
        mesh.normals.push_back(normal);
        mesh.texcoords.push_back({0, 0});
    }
    mesh.indices = {0, 1, 2};
    return mesh;
}
