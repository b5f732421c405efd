/*
 * Builds the expected matrices in double precision and compares them with what GL holds. The
 * translate and scale builders start from the identity of a new Mat4 and overwrite three elements;
 * the others fill all sixteen. A drawing's GL calls become a product written in the same order,
 * left to right, which expectMatrixNear can check against currentGlMatrix.
 */
#include "support/mat4.h"

#include <FL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

// On a column vector, a * b applies b first and a second.
Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.at(i, k) * b.at(k, j);
            r.at(i, j) = sum;
        }
    }
    return r;
}

Mat4 translate(double x, double y, double z) {
    Mat4 r;
    r.at(0, 3) = x;
    r.at(1, 3) = y;
    r.at(2, 3) = z;
    return r;
}

// The axis may have any length but zero, as it is divided by its length. For 90 degrees about z, c
// = 0, s = 1 and t = 1: the top rows become 0 -1 0 0 and 1 0 0 0, which turns x into y.
Mat4 rotate(double degrees, double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    x /= length;
    y /= length;
    z /= length;
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double t = 1 - c;
    Mat4 r;
    r.m = {x * x * t + c,     x * y * t - z * s, x * z * t + y * s, 0,
           y * x * t + z * s, y * y * t + c,     y * z * t - x * s, 0,
           x * z * t - y * s, y * z * t + x * s, z * z * t + c,     0,
           0,                 0,                 0,                 1};
    return r;
}

Mat4 scale(double x, double y, double z) {
    Mat4 r;
    r.at(0, 0) = x;
    r.at(1, 1) = y;
    r.at(2, 2) = z;
    return r;
}

Mat4 fromColumns(const double columns[16]) {
    Mat4 r;
    // A translation's x, at columns[12] in GL's order, lands at row 0, column 3.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r.at(row, col) = columns[col * 4 + row];
    return r;
}

Mat4 currentGlMatrix(unsigned int which) {
    GLdouble columns[16] = {};
    glGetDoublev(which, columns);
    return fromColumns(columns);
}

void expectMatrixNear(const Mat4& expected, const Mat4& actual, const std::string& what, double tolerance) {
    double worst = 0;
    for (int i = 0; i < 16; ++i) worst = std::fmax(worst, std::fabs(expected.m[i] - actual.m[i]));
    if (worst <= tolerance) return;
    std::ostringstream text;
    text << what << ": matrices differ by " << worst << "\nexpected / actual rows:\n";
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) text << expected.at(row, col) << ' ';
        text << "  /  ";
        for (int col = 0; col < 4; ++col) text << actual.at(row, col) << ' ';
        text << '\n';
    }
    ADD_FAILURE() << text.str();
}
