/*
 * Finds where rays meet spheres, boxes, cones and triangles, and builds the world boxes that
 * enclose shapes. For a solid, hitSolid takes the ray into the shape's own space, runs the test
 * for its kind and brings the normal back; a triangle is tested in the space the ray is given in.
 * A hit counts only strictly between tMin and tMax. Normals come back neither unit length nor
 * reliably outward, so the caller has to normalize and orient them.
 */
#include "trace/shapes.h"

#include <algorithm>
#include <cmath>

namespace {

// A hair of overlap along a triangle's edges.
constexpr double kEdgeSlack = 1e-9;

// Of the two roots of a t^2 + 2 b t + c, the nearest in (tMin, tMax).
bool nearestRoot(double a, double b, double c, double tMin, double tMax, double& t) {
    if (a == 0) return false;
    const double disc = b * b - a * c;
    if (disc < 0) return false;
    const double s = std::sqrt(disc);
    // The numerically stable pair.
    const double q = b > 0 ? -(b + s) : -(b - s);
    // q adds two numbers of like sign, so no digits cancel; the other root follows from the
    // product of the roots, c / a. From (0, 0, 3) along (0, 0, -1) the unit sphere gives a = 1, b
    // = -3, c = 8, so q = 4 and the roots are 4 and 2, swapped into order. When q is 0 both roots
    // are 0.
    double t0 = q / a;
    double t1 = q != 0 ? c / q : t0;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > tMin && t0 < tMax) {
        t = t0;
        return true;
    }
    if (t1 > tMin && t1 < tMax) {
        t = t1;
        return true;
    }
    return false;
}

}  // namespace

// The sphere has radius 1 about the origin, so the point hit is its own normal. d need not be unit
// length, as its square goes in as a.
bool hitSphere(const Vec3& o, const Vec3& d, double tMin, double tMax, double& t, Vec3& n) {
    if (!nearestRoot(dot(d, d), dot(o, d), dot(o, o) - 1, tMin, tMax, t)) return false;
    n = o + d * t;
    return true;
}

// Cuts the ray's interval down by the pair of planes at -0.5 and 0.5 on each axis; what is left
// lies inside the box. loAxis and hiAxis remember which axis last moved each end, and stay -1
// while that end is still the caller's limit.
bool hitBox(const Vec3& o, const Vec3& d, double tMin, double tMax, double& t, Vec3& n) {
    double lo = tMin, hi = tMax;
    int loAxis = -1, hiAxis = -1;
    const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to these planes never crosses them, so it is either between them all
        // along or misses. Dividing would give infinities, and NaN for an origin on a plane.
        if (ds[axis] == 0) {
            if (os[axis] < -0.5 || os[axis] > 0.5) return false;
            continue;
        }
        const double inv = 1 / ds[axis];
        double ta = (-0.5 - os[axis]) * inv, tb = (0.5 - os[axis]) * inv;
        if (ta > tb) std::swap(ta, tb);
        if (ta > lo) {
            lo = ta;
            loAxis = axis;
        }
        if (tb < hi) {
            hi = tb;
            hiAxis = axis;
        }
        if (lo > hi) return false;
    }
    // Entering through a face, or from inside leaving through one.
    const int axis = loAxis >= 0 ? loAxis : hiAxis;
    // t is written before the range check, so it means something only when the result is true.
    t = loAxis >= 0 ? lo : hi;
    if (axis < 0 || !(t > tMin && t < tMax)) return false;
    n = {axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
    return true;
}

// The side x^2 + y^2 = r(z)^2 between z = 0 and z = height, and a cap at each end whose radius
// is above zero, as the OpenGL cylinder draws them.
bool hitCone(const Solid& s, const Vec3& o, const Vec3& d, double tMin, double tMax, double& t, Vec3& n) {
    bool hit = false;
    const double h = s.height, r1 = s.bottomRadius, r2 = s.topRadius;
    const double zLo = std::fmin(0.0, h), zHi = std::fmax(0.0, h);
    if (h != 0) {
        // The radius changes by k per unit of z. Putting the ray into x^2 + y^2 = r(z)^2 gives a
        // t^2 + 2 b t + c = 0, with the halved b that makes disc b^2 - ac.
        const double k = (r2 - r1) / h;
        const double rO = r1 + k * o.z;  // the radius at the origin's height
        const double a = d.x * d.x + d.y * d.y - k * k * d.z * d.z;
        const double b = o.x * d.x + o.y * d.y - k * d.z * rO;
        const double c = o.x * o.x + o.y * o.y - rO * rO;
        if (a != 0) {
            const double disc = b * b - a * c;
            if (disc >= 0) {
                const double sq = std::sqrt(disc);
                double roots[2] = {(-b - sq) / a, (-b + sq) / a};
                if (roots[0] > roots[1]) std::swap(roots[0], roots[1]);
                for (double root : roots) {
                    if (!(root > tMin && root < tMax)) continue;
                    const double z = o.z + d.z * root;
                    // The quadratic describes an endless surface, so a nearer root beyond the ends
                    // is passed over and the farther one still gets its chance.
                    if (z < zLo || z > zHi) continue;
                    const Vec3 p = o + d * root;
                    t = root;
                    // Lowering tMax lets a cap replace this hit only if it is nearer.
                    tMax = root;
                    // Half the gradient of x^2 + y^2 - r(z)^2. With r1 = 1, r2 = 0 and h = 1, k is
                    // -1 and the normal at (0.5, 0, 0.5) is (0.5, 0, 0.5), leaning toward the tip.
                    n = {p.x, p.y, -k * (r1 + k * z)};
                    hit = true;
                    break;
                }
            }
        } else if (b != 0) {
            // With a = 0 the equation is linear, 2 b t + c = 0, as for a ray that runs parallel to
            // a line of the side. If b is 0 too, only the caps can be hit.
            const double root = -c / (2 * b);
            const double z = o.z + d.z * root;
            if (root > tMin && root < tMax && z >= zLo && z <= zHi) {
                const Vec3 p = o + d * root;
                t = root;
                tMax = root;
                n = {p.x, p.y, -k * (r1 + k * z)};
                hit = true;
            }
        }
    }
    if (d.z != 0) {
        const double caps[2][2] = {{0.0, r1}, {h, r2}};
        for (const auto& cap : caps) {
            if (!(cap[1] > 0)) continue;
            const double root = (cap[0] - o.z) / d.z;
            if (!(root > tMin && root < tMax)) continue;
            const double x = o.x + d.x * root, y = o.y + d.y * root;
            if (x * x + y * y > cap[1] * cap[1]) continue;
            t = root;
            tMax = root;
            n = {0, 0, 1};
            hit = true;
        }
    }
    return hit;
}

bool hitSolid(const Solid& s, const Ray& ray, double tMin, double tMax, double& t, Vec3& n) {
    const Vec3 o = s.toObject.point(ray.origin);
    // The direction is not normalized here: its changed length is what makes t the same number in
    // both spaces, so the result can be compared with hits on other shapes.
    const Vec3 d = s.toObject.vector(ray.direction);
    bool hit = false;
    Vec3 objectNormal;
    switch (s.kind) {
        case ShapeKind::Sphere: hit = hitSphere(o, d, tMin, tMax, t, objectNormal); break;
        case ShapeKind::Box: hit = hitBox(o, d, tMin, tMax, t, objectNormal); break;
        case ShapeKind::Cone: hit = hitCone(s, o, d, tMin, tMax, t, objectNormal); break;
        case ShapeKind::Mesh: break;
    }
    // Normals go back by the inverse transpose, which is the transpose of toObject.
    if (hit) n = s.toObject.transposedVector(objectNormal);
    return hit;
}

// Solves origin + t * direction = p0 + u * e1 + v * e2 by cross products. The point is inside when
// u and v are not negative and their sum is at most 1, give or take the slack.
bool hitTriangle(const Triangle& tri, const Ray& ray, double tMin, double tMax, double& t) {
    const Vec3 p = cross(ray.direction, tri.e2);
    const double det = dot(tri.e1, p);
    // Zero when the ray runs parallel to the triangle's plane or the triangle has no area.
    if (det == 0) return false;
    const double inv = 1 / det;
    const Vec3 s = ray.origin - tri.p0;
    // A hair of overlap along the edges, so a ray through an edge two faces share is not lost
    // to rounding in both.
    const double u = dot(s, p) * inv;
    if (u < -kEdgeSlack || u > 1 + kEdgeSlack) return false;
    const Vec3 q = cross(s, tri.e1);
    const double v = dot(ray.direction, q) * inv;
    if (v < -kEdgeSlack || u + v > 1 + kEdgeSlack) return false;
    const double root = dot(tri.e2, q) * inv;
    if (!(root > tMin && root < tMax)) return false;
    t = root;
    return true;
}

Bounds solidBounds(const SceneObject& object) {
    const Affine& m = object.toWorld;
    Bounds b;
    if (object.kind == ShapeKind::Sphere) {
        // The exact box of an ellipsoid: along each world axis, the length of its row.
        const Vec3 c{m.at(0, 3), m.at(1, 3), m.at(2, 3)};
        Vec3 half;
        // A row of (3, 4, 0) gives a half width of 5, the farthest the unit sphere's image reaches
        // along that axis.
        half.x = std::sqrt(m.at(0, 0) * m.at(0, 0) + m.at(0, 1) * m.at(0, 1) + m.at(0, 2) * m.at(0, 2));
        half.y = std::sqrt(m.at(1, 0) * m.at(1, 0) + m.at(1, 1) * m.at(1, 1) + m.at(1, 2) * m.at(1, 2));
        half.z = std::sqrt(m.at(2, 0) * m.at(2, 0) + m.at(2, 1) * m.at(2, 1) + m.at(2, 2) * m.at(2, 2));
        b.add(c - half);
        b.add(c + half);
        return b;
    }
    Vec3 lo{-0.5, -0.5, -0.5}, hi{0.5, 0.5, 0.5};
    if (object.kind == ShapeKind::Cone) {
        // The larger radius serves both ends, so the box is loose around a narrowing cone but
        // never too small. Absolute values, because the side depends only on the radius squared.
        const double r = std::fmax(std::fabs(object.bottomRadius), std::fabs(object.topRadius));
        lo = {-r, -r, std::fmin(0.0, object.height)};
        hi = {r, r, std::fmax(0.0, object.height)};
    }
    // Bits 0, 1 and 2 of corner choose hi or lo for x, y and z; corner 5 is (hi.x, lo.y, hi.z).
    // All eight are needed since a rotation can make any of them the extreme.
    for (int corner = 0; corner < 8; ++corner)
        b.add(m.point({corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z}));
    return padded(b);
}

Bounds padded(Bounds b) {
    const double size = std::fmax(b.hi.x - b.lo.x, std::fmax(b.hi.y - b.lo.y, b.hi.z - b.lo.z));
    const double far = std::fmax(std::fmax(std::fabs(b.lo.x), std::fabs(b.hi.x)),
                                 std::fmax(std::fmax(std::fabs(b.lo.y), std::fabs(b.hi.y)),
                                           std::fmax(std::fabs(b.lo.z), std::fabs(b.hi.z))));
    // The widest side sets the pad for every axis, so a flat box gains thickness: a square 2 wide
    // at z = 0 grows by about 2e-9 each way. The far term keeps the pad above rounding for small
    // boxes far from the origin, and the last one keeps it above zero for a single point at the
    // origin.
    const double pad = 1e-9 * size + 1e-12 * far + 1e-300;
    b.lo = b.lo - Vec3{pad, pad, pad};
    b.hi = b.hi + Vec3{pad, pad, pad};
    return b;
}

