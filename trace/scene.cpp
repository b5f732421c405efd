/*
 * The arithmetic under a ray scene: unit vectors, affine maps that are applied, chained and
 * inverted, and the flat storage of a mesh's faces. Maps keep their translation in column 3, which
 * points take and vectors leave out. MeshFaces has two forms, without starts while it holds
 * triangles alone and with one start a face from then on; add and append keep to whichever
 * applies.
 */
#include "trace/scene.h"

#include <cmath>

// Scaled by the largest part first, so tiny and huge vectors come out unit length too.
Vec3 normalizeScaled(const Vec3& v) {
    const double largest = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    // Zero and infinite vectors have no usable length and come back unchanged.
    if (!(largest > 0) || !std::isfinite(largest)) return v;
    // Divided, not multiplied by 1 / largest: that overflows for a denormal part.
    const Vec3 w{v.x / largest, v.y / largest, v.z / largest};
    // The largest part is now 1 in size, so the dot product lies between 1 and 3 and can neither
    // overflow nor vanish.
    return w * (1 / std::sqrt(dot(w, w)));
}

Vec3 Affine::point(const Vec3& p) const {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

Vec3 Affine::vector(const Vec3& v) const {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
            m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

// Called on a map's inverse, this keeps a normal perpendicular to its surface even under uneven
// scaling. The result is not of unit length.
Vec3 Affine::transposedVector(const Vec3& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

// The product applies b first, then a: translation(1, 0, 0) * scaling(2, 2, 2) takes x = 3 to 7.
Affine operator*(const Affine& a, const Affine& b) {
    Affine r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            // The unstored fourth row of b is 0 0 0 1, so a's own translation enters in the last
            // column only.
            double sum = col == 3 ? a.at(row, 3) : 0.0;
            for (int k = 0; k < 3; ++k) sum += a.at(row, k) * b.at(k, col);
            r.m[row * 4 + col] = sum;
        }
    }
    return r;
}

Affine scaling(double x, double y, double z) {
    Affine r;
    r.m = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0};
    return r;
}

Affine translation(double x, double y, double z) {
    Affine r;
    r.m = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z};
    return r;
}

double determinant(const Affine& a) {
    return a.at(0, 0) * (a.at(1, 1) * a.at(2, 2) - a.at(1, 2) * a.at(2, 1)) +
           a.at(0, 1) * (a.at(1, 2) * a.at(2, 0) - a.at(1, 0) * a.at(2, 2)) +
           a.at(0, 2) * (a.at(1, 0) * a.at(2, 1) - a.at(1, 1) * a.at(2, 0));
}

// On failure inverse is left untouched. Everything is read from a before the first write, so both
// may be the same object.
bool invert(const Affine& a, Affine& inverse) {
    const double a00 = a.at(0, 0), a01 = a.at(0, 1), a02 = a.at(0, 2);
    const double a10 = a.at(1, 0), a11 = a.at(1, 1), a12 = a.at(1, 2);
    const double a20 = a.at(2, 0), a21 = a.at(2, 1), a22 = a.at(2, 2);
    const double c00 = a11 * a22 - a12 * a21, c01 = a12 * a20 - a10 * a22, c02 = a10 * a21 - a11 * a20;
    const double det = determinant(a);
    // Relative to the size of the map, so a uniformly tiny object still counts as solid.
    double scale = 0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) scale = std::fmax(scale, std::fabs(a.at(row, col)));
    // A determinant grows with the cube of the scale: shrinking by 0.001 gives 1e-9 against a
    // limit of 1e-21, which passes. Scaling by (1, 1, 1e-13) falls below 1e-12 and is refused, as
    // is a NaN.
    if (!(std::fabs(det) > 1e-12 * scale * scale * scale) || !std::isfinite(det)) return false;
    const double s = 1 / det;
    double r[9] = {c00 * s, (a02 * a21 - a01 * a22) * s, (a01 * a12 - a02 * a11) * s,
                   c01 * s, (a00 * a22 - a02 * a20) * s, (a02 * a10 - a00 * a12) * s,
                   c02 * s, (a01 * a20 - a00 * a21) * s, (a00 * a11 - a01 * a10) * s};
    const Vec3 t{a.at(0, 3), a.at(1, 3), a.at(2, 3)};
    for (int row = 0; row < 3; ++row) {
        inverse.m[row * 4 + 0] = r[row * 3 + 0];
        inverse.m[row * 4 + 1] = r[row * 3 + 1];
        inverse.m[row * 4 + 2] = r[row * 3 + 2];
        // Undoes the translation after the linear part: for 2x + 6 the inverse is 0.5x - 3.
        inverse.m[row * 4 + 3] = -(r[row * 3 + 0] * t.x + r[row * 3 + 1] * t.y + r[row * 3 + 2] * t.z);
    }
    return true;
}

void MeshFaces::keepStarts() {
    if (!starts.empty() || faces == 0) return;
    starts.resize(faces);
    for (std::size_t i = 0; i < faces; ++i) starts[i] = 3 * i;
}

// The order matters: earlier triangles get their starts first, then this face's start is taken
// before its indices go in. Two triangles and a quad give starts 0, 3, 6.
void MeshFaces::add(const int* indices, std::size_t count) {
    if (count != 3) keepStarts();
    if (!starts.empty() || count != 3) starts.push_back(flat.size());
    flat.insert(flat.end(), indices, indices + count);
    ++faces;
}

void MeshFaces::append(const MeshFaces& more) {
    if (more.empty()) return;
    if (starts.empty() && more.starts.empty()) {
        flat.insert(flat.end(), more.flat.begin(), more.flat.end());
        faces += more.faces;
        return;
    }
    // The other mesh's starts count from its own list, so each face is added anew to get its place
    // in this one.
    for (const MeshFace face : more) add(face.first, face.count);
}
