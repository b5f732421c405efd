// The shapes a ray can hit, as the tracer holds them: spheres, boxes and cones in their own
// coordinates behind the inverse of their transform, triangles in the world's. Each hit
// function finds the nearest hit in the open interval (tMin, tMax).
#pragma once

#include "trace/bvh.h"
#include "trace/scene.h"

struct Ray {
    Vec3 origin;
    Vec3 direction;
};

struct Solid {
    ShapeKind kind;  // Sphere, Box or Cone
    Affine toObject;
    double height, bottomRadius, topRadius;
    int material;
};

struct Triangle {
    Vec3 p0, e1, e2;
    Vec3 normal;  // e1 x e2
    int material;
    int corners[3] = {-1, -1, -1};  // the points of its object, as Hit reports them
};

// Sets t and the hit's normal in the world (not normalised, either side).
bool hitSolid(const Solid& s, const Ray& ray, double tMin, double tMax, double& t, Vec3& n);
bool hitTriangle(const Triangle& tri, const Ray& ray, double tMin, double tMax, double& t);

// The unit shapes in their own coordinates, as hitSolid uses them.
bool hitSphere(const Vec3& o, const Vec3& d, double tMin, double tMax, double& t, Vec3& n);
bool hitBox(const Vec3& o, const Vec3& d, double tMin, double tMax, double& t, Vec3& n);
bool hitCone(const Solid& s, const Vec3& o, const Vec3& d, double tMin, double tMax, double& t, Vec3& n);

// The world box round a sphere, box or cone object, with room for rounding.
Bounds solidBounds(const SceneObject& object);
// Room for rounding, so a ray grazing a surface, or meeting a flat one, is not cut off by its
// box.
Bounds padded(Bounds b);
