/*
 * Does the export's matrix arithmetic in doubles: columns are read in, matrices multiplied and
 * inverted, and a result split into translation, unit quaternion and scale. The functions keep no
 * state, and translation sits in column 3 throughout.
 */
#include "gltf/transforms.h"

#include <cmath>

Matrix Matrix::fromColumns(const double c[16]) {
    Matrix r;
    // c[12], c[13] and c[14], GL's translation, land in column 3 of rows 0 to 2.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r.at(row, col) = c[col * 4 + row];
    return r;
}

Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.at(i, k) * b.at(k, j);
            r.at(i, j) = sum;
        }
    return r;
}

Matrix inverse(const Matrix& a) {
    // The 3x3 part by its adjugate, then the translation taken back.
    const double a00 = a.at(0, 0), a01 = a.at(0, 1), a02 = a.at(0, 2);
    const double a10 = a.at(1, 0), a11 = a.at(1, 1), a12 = a.at(1, 2);
    const double a20 = a.at(2, 0), a21 = a.at(2, 1), a22 = a.at(2, 2);
    const double c00 = a11 * a22 - a12 * a21, c01 = a02 * a21 - a01 * a22, c02 = a01 * a12 - a02 * a11;
    const double c10 = a12 * a20 - a10 * a22, c11 = a00 * a22 - a02 * a20, c12 = a02 * a10 - a00 * a12;
    const double c20 = a10 * a21 - a11 * a20, c21 = a01 * a20 - a00 * a21, c22 = a00 * a11 - a01 * a10;
    // The c terms are already the transposed cofactors, so the first row of a with their first
    // column gives the determinant.
    const double det = a00 * c00 + a01 * c10 + a02 * c20;
    // A singular matrix yields zeros for the 3x3 part and the translation, not infinities.
    const double d = det != 0 ? 1.0 / det : 0.0;
    Matrix r;
    const double inv[3][3] = {{c00 * d, c01 * d, c02 * d}, {c10 * d, c11 * d, c12 * d}, {c20 * d, c21 * d, c22 * d}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.at(i, j) = inv[i][j];
        // The shift is turned and scaled back too: doubling with a shift of 6 inverts to halving
        // with a shift of -3.
        r.at(i, 3) = -(inv[i][0] * a.at(0, 3) + inv[i][1] * a.at(1, 3) + inv[i][2] * a.at(2, 3));
    }
    return r;
}

Transform decompose(const Matrix& a) {
    Transform t;
    for (int i = 0; i < 3; ++i) t.translation[i] = a.at(i, 3);
    double r[3][3];
    for (int col = 0; col < 3; ++col) {
        const double length =
            std::sqrt(a.at(0, col) * a.at(0, col) + a.at(1, col) * a.at(1, col) + a.at(2, col) * a.at(2, col));
        t.scale[col] = length;
        // A column squashed to nothing has no direction left, so the identity's column stands in,
        // and the scale of 0 still records the squashing.
        for (int row = 0; row < 3; ++row) r[row][col] = length > 0 ? a.at(row, col) / length : (row == col ? 1 : 0);
    }
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    // A quaternion can't hold a mirror image. Flipping both the x scale and the x column leaves
    // their product unchanged.
    if (det < 0) {
        t.scale[0] = -t.scale[0];
        for (int row = 0; row < 3; ++row) r[row][0] = -r[row][0];
    }
    // The quaternion from the largest of its four squares, for accuracy.
    double x, y, z, w;
    const double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        // s is four times the component found directly: the identity has trace 3, so s = 4 and w =
        // 1.
        const double s = std::sqrt(trace + 1.0) * 2;
        w = 0.25 * s;
        x = (r[2][1] - r[1][2]) / s;
        y = (r[0][2] - r[2][0]) / s;
        z = (r[1][0] - r[0][1]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        // Half a turn about x has diagonal 1, -1, -1 and trace -1: s = 4, x = 1, w = 0.
        const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
        w = (r[2][1] - r[1][2]) / s;
        x = 0.25 * s;
        y = (r[0][1] + r[1][0]) / s;
        z = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
        w = (r[0][2] - r[2][0]) / s;
        x = (r[0][1] + r[1][0]) / s;
        y = 0.25 * s;
        z = (r[1][2] + r[2][1]) / s;
    } else {
        const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
        w = (r[1][0] - r[0][1]) / s;
        x = (r[0][2] + r[2][0]) / s;
        y = (r[1][2] + r[2][1]) / s;
        z = 0.25 * s;
    }
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    t.rotation = {x / n, y / n, z / n, w / n};
    return t;
}

std::array<double, 4> rotationFromZTo(const double d[3]) {
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double v[3] = {d[0] / length, d[1] / length, d[2] / length};
    // Half-way between +z and v: axis z x v, angle between them.
    const double dot = v[2];
    if (dot < -1 + 1e-12) return {1, 0, 0, 0};  // straight back: half a turn about x
    const double axis[3] = {-v[1], v[0], 0};
    // For a direction along +x the axis is (0, 1, 0) and w is 1, which normalises to a quarter
    // turn about y.
    const double w = 1 + dot;
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + w * w);
    return {axis[0] / n, axis[1] / n, 0, w / n};
}
