// A ray scene as the ray-file writer emits it: one camera, directional lights, and objects
// whose shapes sit in the coordinates of the transforms wrapped round them.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

struct Vec3 {
    double x = 0, y = 0, z = 0;
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vec3& o) const { return !(*this == o); }
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, const Vec3& a) { return a * s; }
inline Vec3 mul(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 normalizeScaled(const Vec3& v);
// The zero vector stays zero. Inline, and on the short way for lengths that square safely, since
// the shaders normalise several times a ray.
inline Vec3 normalize(const Vec3& v) {
    const double squared = dot(v, v);
    if (squared > 1e-280 && squared < 1e280) return v * (1 / std::sqrt(squared));
    return normalizeScaled(v);
}

// An affine map: three rows of four, acting on column vectors (the fourth row is 0 0 0 1).
struct Affine {
    std::array<double, 12> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    bool operator==(const Affine& o) const { return m == o.m; }
    double at(int row, int col) const { return m[row * 4 + col]; }
    Vec3 point(const Vec3& p) const;
    Vec3 vector(const Vec3& v) const;   // without the translation
    Vec3 transposedVector(const Vec3& v) const;  // the linear part's transpose, for normals
};
Affine operator*(const Affine& a, const Affine& b);
Affine scaling(double x, double y, double z);
Affine translation(double x, double y, double z);
// Of the linear part: negative for a map that mirrors.
double determinant(const Affine& a);
// False when the map squashes space flat (or nearly so): such an object has no inside to hit.
bool invert(const Affine& a, Affine& inverse);

struct SceneMaterial {
    Vec3 diffuse;
    Vec3 ambient;
    bool operator==(const SceneMaterial& o) const { return diffuse == o.diffuse && ambient == o.ambient; }
};

// One face of a mesh: its point indices in order, where the mesh keeps them.
struct MeshFace {
    const int* first = nullptr;
    std::size_t count = 0;
    const int* begin() const { return first; }
    const int* end() const { return first + count; }
    std::size_t size() const { return count; }
    int operator[](std::size_t i) const { return first[i]; }
};

// A mesh's polygons kept flat, every face's indices one after the other: a big mesh is a
// million faces, and a vector each would be a million allocations. Where each face starts is
// kept only once a face is not a triangle, the common case needing nothing more.
class MeshFaces {
public:
    MeshFaces() = default;
    MeshFaces(std::initializer_list<std::initializer_list<int>> faces) {
        for (const std::initializer_list<int>& face : faces) push_back(face);
    }

    void push_back(std::initializer_list<int> face) { add(face.begin(), face.size()); }
    void add(const int* indices, std::size_t count);
    void append(const MeshFaces& more);
    // Room for about this many indices, so a big read does not grow the storage step by step.
    void reserveIndices(std::size_t indices) { flat.reserve(indices); }

    std::size_t size() const { return faces; }
    bool empty() const { return faces == 0; }
    MeshFace operator[](std::size_t i) const {
        if (starts.empty()) return {flat.data() + 3 * i, 3};
        const std::size_t end = i + 1 < faces ? starts[i + 1] : flat.size();
        return {flat.data() + starts[i], end - starts[i]};
    }
    // Every face's indices, one face after the other.
    const std::vector<int>& indices() const { return flat; }

    class const_iterator {
    public:
        const_iterator(const MeshFaces& of, std::size_t i) : of(&of), i(i) {}
        MeshFace operator*() const { return (*of)[i]; }
        const_iterator& operator++() {
            ++i;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return i != o.i; }
        bool operator==(const const_iterator& o) const { return i == o.i; }

    private:
        const MeshFaces* of;
        std::size_t i;
    };
    const_iterator begin() const { return {*this, 0}; }
    const_iterator end() const { return {*this, faces}; }

    // The same faces are always kept the same way, so the parts compare.
    bool operator==(const MeshFaces& o) const { return faces == o.faces && flat == o.flat && starts == o.starts; }
    bool operator!=(const MeshFaces& o) const { return !(*this == o); }

private:
    void keepStarts();

    std::vector<int> flat;
    std::vector<std::size_t> starts;  // empty while every face is a triangle
    std::size_t faces = 0;
};

enum class ShapeKind { Sphere, Box, Cone, Mesh };

// Shapes in their own coordinates: the unit sphere at the origin, the unit box centred at the
// origin, a cone along +z (radius bottomRadius at z = 0, topRadius at z = height), and a mesh
// of polygons given by point indices.
struct SceneObject {
    ShapeKind kind = ShapeKind::Sphere;
    Affine toWorld;
    SceneMaterial material;
    double height = 0, bottomRadius = 0, topRadius = 0;
    std::vector<Vec3> points;
    MeshFaces faces;  // each at least three valid indices into points
    bool operator==(const SceneObject& o) const {
        return kind == o.kind && toWorld == o.toWorld && material == o.material && height == o.height &&
               bottomRadius == o.bottomRadius && topRadius == o.topRadius && points == o.points && faces == o.faces;
    }
};

struct SceneCamera {
    double fov = 30;  // vertical, degrees
    Vec3 position;
    Vec3 direction{0, 0, -1};
    bool operator==(const SceneCamera& o) const {
        return fov == o.fov && position == o.position && direction == o.direction;
    }
};

struct DirectionalLight {
    Vec3 direction;  // the way the light travels
    Vec3 color;
    bool operator==(const DirectionalLight& o) const { return direction == o.direction && color == o.color; }
};

struct Scene {
    SceneCamera camera;
    std::vector<DirectionalLight> lights;
    std::vector<SceneObject> objects;
    bool operator==(const Scene& o) const { return camera == o.camera && lights == o.lights && objects == o.objects; }
};
