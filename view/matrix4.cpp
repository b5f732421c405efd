/*
 * Each builder starts from the identity and overwrites only the entries that differ, with sines
 * and cosines taken in double before rounding to float.
 */
#include "view/matrix4.h"

#include <cmath>

Matrix4 Matrix4::translation(const Vector3& v) {
    Matrix4 t;
    t.m[0][3] = v.x;
    t.m[1][3] = v.y;
    t.m[2][3] = v.z;
    return t;
}

// A positive quarter turn takes +z to -y.
Matrix4 Matrix4::rotationX(float angle) {
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    Matrix4 r;
    r.m[1][1] = c;
    r.m[1][2] = -s;
    r.m[2][1] = s;
    r.m[2][2] = c;
    return r;
}

// A positive quarter turn takes +z to +x; the minus sign sits below the diagonal here.
Matrix4 Matrix4::rotationY(float angle) {
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    Matrix4 r;
    r.m[0][0] = c;
    r.m[0][2] = s;
    r.m[2][0] = -s;
    r.m[2][2] = c;
    return r;
}

Vector3 transformPoint(const Matrix4& m, const Vector3& p) {
    Vector3 out;
    for (int i = 0; i < 3; ++i) out[i] = m.m[i][0] * p.x + m.m[i][1] * p.y + m.m[i][2] * p.z + m.m[i][3];
    return out;
}
