// Double-precision affine transforms for the export: GL's matrices read back, and their
// split into glTF's translation, rotation (a unit quaternion x, y, z, w) and scale.
#pragma once

#include <array>

struct Matrix {
    // Row-major, acting on column vectors; the identity by default.
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double at(int row, int col) const { return m[row * 4 + col]; }
    double& at(int row, int col) { return m[row * 4 + col]; }
    static Matrix fromColumns(const double columns[16]);
};

Matrix operator*(const Matrix& a, const Matrix& b);
// Of an affine matrix (last row 0, 0, 0, 1).
Matrix inverse(const Matrix& a);

struct Transform {
    std::array<double, 3> translation{0, 0, 0};
    std::array<double, 4> rotation{0, 0, 0, 1};
    std::array<double, 3> scale{1, 1, 1};
};

// Exact for translation x rotation x axis scale, the form of every node the bee's drawing
// makes (its scales come last, on the parts); a mirrored matrix gets a negative x scale.
Transform decompose(const Matrix& a);
// The rotation taking +z onto the direction (any length but zero).
std::array<double, 4> rotationFromZTo(const double direction[3]);
