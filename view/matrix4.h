// Row-major 4x4 float matrix acting on column vectors; there is deliberately no matrix
// product: the camera applies its matrices to a point one after another.
#pragma once

#include "view/vector3.h"

struct Matrix4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix4 translation(const Vector3& v);
    static Matrix4 rotationX(float angle);  // radians
    static Matrix4 rotationY(float angle);  // radians
};

// Applies rows 0..2 to (p, 1); row 3 is ignored and nothing is divided by w.
Vector3 transformPoint(const Matrix4& m, const Vector3& p);
