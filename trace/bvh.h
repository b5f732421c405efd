// A bounding volume hierarchy over boxes, built by the surface area heuristic and kept as a
// flat array in depth-first order: a node's first child follows it, the second is at its
// offset. Two queries walk it: the nearest hit, and any hit at all (for shadows). Both ask
// the caller to test the shapes behind a leaf's entries.
#pragma once

#include "trace/scene.h"

#include <cstdint>
#include <utility>
#include <vector>

struct Bounds {
    Vec3 lo{1e300, 1e300, 1e300};
    Vec3 hi{-1e300, -1e300, -1e300};
    void add(const Vec3& p);
    void add(const Bounds& b);
    bool empty() const { return lo.x > hi.x; }
    double area() const;
    Vec3 centre() const { return (lo + hi) * 0.5; }
};

struct BvhNode {
    Bounds bounds;
    uint32_t first = 0;   // leaf: its first entry in order; inner: the second child's index
    uint16_t count = 0;   // entries in a leaf; 0 marks an inner node
};

// No path from the root is longer than this.
constexpr int kMaxBvhDepth = 128;

// Whether the ray (origin, 1 / direction per axis) meets the box within (tMin, tMax), and
// where it enters.
inline bool entersBox(const Bounds& b, const Vec3& o, const Vec3& inv, double tMin, double tMax, double& entry) {
    // Plain comparisons rather than fmin and fmax, which are library calls; a NaN from a zero
    // direction against a face in line with the origin falls to the other operand.
    auto lesser = [](double a, double c) { return a < c ? a : c; };
    auto greater = [](double a, double c) { return a > c ? a : c; };
    double t0 = (b.lo.x - o.x) * inv.x, t1 = (b.hi.x - o.x) * inv.x;
    double lo = greater(tMin, lesser(t0, t1)), hi = lesser(tMax, greater(t0, t1));
    t0 = (b.lo.y - o.y) * inv.y;
    t1 = (b.hi.y - o.y) * inv.y;
    lo = greater(lo, lesser(t0, t1));
    hi = lesser(hi, greater(t0, t1));
    t0 = (b.lo.z - o.z) * inv.z;
    t1 = (b.hi.z - o.z) * inv.z;
    lo = greater(lo, lesser(t0, t1));
    hi = lesser(hi, greater(t0, t1));
    entry = lo;
    return lo <= hi;
}

struct Bvh {
    std::vector<BvhNode> nodes;
    std::vector<uint32_t> order;  // the leaves' entries: indices into the boxes it was built from

    // The nearest hit in (tMin, tMax). test(entry, tMax, t) tests the shape of one entry and,
    // when it is hit before tMax, sets t and returns true; the last entry it accepted is the
    // nearest. Children are opened nearer first, and one entered beyond the nearest hit so far
    // is skipped unopened.
    template <class Test>
    bool nearest(const Vec3& origin, const Vec3& direction, double tMin, double tMax, Test&& test) const;
    // Whether anything is hit in (tMin, tMax): it stops at the first entry test accepts.
    template <class Test>
    bool any(const Vec3& origin, const Vec3& direction, double tMin, double tMax, Test&& test) const;
};

// Boxes that are empty are left out of the tree.
Bvh buildBvh(const std::vector<Bounds>& boxes);

template <class Test>
bool Bvh::nearest(const Vec3& origin, const Vec3& direction, double tMin, double tMax, Test&& test) const {
    if (nodes.empty()) return false;
    const Vec3 inv{1 / direction.x, 1 / direction.y, 1 / direction.z};
    double entry = 0;
    if (!entersBox(nodes[0].bounds, origin, inv, tMin, tMax, entry)) return false;
    struct Pending {
        uint32_t node;
        double entry;
    };
    Pending stack[kMaxBvhDepth + 1];
    int top = 0;
    uint32_t node = 0;
    bool found = false;
    for (;;) {
        const BvhNode& n = nodes[node];
        if (n.count == 0) {
            uint32_t a = node + 1, b = n.first;
            double ta = 0, tb = 0;
            const bool hitA = entersBox(nodes[a].bounds, origin, inv, tMin, tMax, ta);
            const bool hitB = entersBox(nodes[b].bounds, origin, inv, tMin, tMax, tb);
            if (hitA && hitB) {
                if (tb < ta) {
                    std::swap(a, b);
                    std::swap(ta, tb);
                }
                stack[top++] = {b, tb};
                node = a;
                continue;
            }
            if (hitA || hitB) {
                node = hitA ? a : b;
                continue;
            }
        } else {
            for (uint32_t i = n.first; i < n.first + n.count; ++i) {
                double t;
                if (!test(order[i], tMax, t)) continue;
                tMax = t;
                found = true;
            }
        }
        do {
            if (top == 0) return found;
            --top;
        } while (stack[top].entry > tMax);
        node = stack[top].node;
    }
}

template <class Test>
bool Bvh::any(const Vec3& origin, const Vec3& direction, double tMin, double tMax, Test&& test) const {
    if (nodes.empty()) return false;
    const Vec3 inv{1 / direction.x, 1 / direction.y, 1 / direction.z};
    double entry = 0;
    if (!entersBox(nodes[0].bounds, origin, inv, tMin, tMax, entry)) return false;
    uint32_t stack[kMaxBvhDepth + 1];
    int top = 0;
    uint32_t node = 0;
    for (;;) {
        const BvhNode& n = nodes[node];
        if (n.count == 0) {
            const uint32_t a = node + 1, b = n.first;
            double ta = 0, tb = 0;
            const bool hitA = entersBox(nodes[a].bounds, origin, inv, tMin, tMax, ta);
            const bool hitB = entersBox(nodes[b].bounds, origin, inv, tMin, tMax, tb);
            if (hitA && hitB) stack[top++] = b;
            if (hitA || hitB) {
                node = hitA ? a : b;
                continue;
            }
        } else {
            for (uint32_t i = n.first; i < n.first + n.count; ++i) {
                double t;
                if (test(order[i], tMax, t)) return true;
            }
        }
        if (top == 0) return false;
        node = stack[--top];
    }
}
