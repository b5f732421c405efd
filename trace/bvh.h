// A bounding volume hierarchy over boxes, built by the surface area heuristic and kept as a
// flat array in depth-first order: a node's first child follows it, the second is at its
// offset.
#pragma once

#include "trace/scene.h"

#include <cstdint>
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
    uint16_t axis = 0;    // inner: the axis it was split on, to visit the nearer child first
};

struct Bvh {
    std::vector<BvhNode> nodes;
    std::vector<uint32_t> order;  // the leaves' entries: indices into the boxes it was built from
};

// No path from the root is longer than this.
constexpr int kMaxBvhDepth = 128;

// Boxes that are empty are left out of the tree.
Bvh buildBvh(const std::vector<Bounds>& boxes);
