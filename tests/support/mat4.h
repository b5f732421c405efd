// Row-major 4x4 matrix acting on column vectors, composed by GL's rules: the transforms a
// test expects, built from the steps a drawing takes, or read back from GL.
#pragma once

#include <array>
#include <string>

struct Mat4 {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double at(int row, int col) const { return m[row * 4 + col]; }
    double& at(int row, int col) { return m[row * 4 + col]; }
    bool operator==(const Mat4& other) const { return m == other.m; }
};

Mat4 operator*(const Mat4& a, const Mat4& b);
Mat4 translate(double x, double y, double z);
Mat4 rotate(double degrees, double x, double y, double z);  // glRotated's matrix
Mat4 scale(double x, double y, double z);
// From GL's column-major storage.
Mat4 fromColumns(const double columns[16]);
// The current matrix of the stack named (GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX).
Mat4 currentGlMatrix(unsigned int which);

// Fails the current test where the two differ by more than the tolerance in any element,
// printing both. The default allows for Mesa's single-precision matrices.
void expectMatrixNear(const Mat4& expected, const Mat4& actual, const std::string& what, double tolerance = 1e-4);
