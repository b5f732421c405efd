/*
 * Builds the tree top-down over an array of entry numbers that is reordered in place, so that each
 * node owns one contiguous range of it. A range is binned by box centre along one axis and cut
 * where the surface area cost is lowest, or at the median when no bin boundary serves. The
 * children are appended as the recursion reaches them, and that order is what puts a left child
 * right after its parent, where the queries look for it.
 */
#include "trace/bvh.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBins = 16;
constexpr uint32_t kLeafSize = 4;
// Cost-based splits may peel off few entries at a time. From here on halving takes over, and as
// 32-bit counts need at most 32 halvings, paths stay within kMaxBvhDepth.
constexpr int kSahDepth = 60;
// What visiting a node costs beside testing one shape.
constexpr double kTraversalCost = 1.0;
constexpr double kShapeCost = 1.5;

double component(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Keeps a reference to the boxes, which must outlive it. boxes and centres are indexed by box
// number, while begin and end are positions in bvh.order.
struct Builder {
    const std::vector<Bounds>& boxes;
    std::vector<Vec3> centres;
    Bvh bvh;

    explicit Builder(const std::vector<Bounds>& boxes) : boxes(boxes) {}

    void build(uint32_t node, uint32_t begin, uint32_t end, int depth) {
        Bounds bounds, centreBounds;
        for (uint32_t i = begin; i < end; ++i) {
            bounds.add(boxes[bvh.order[i]]);
            centreBounds.add(centres[bvh.order[i]]);
        }
        bvh.nodes[node].bounds = bounds;
        const uint32_t n = end - begin;
        if (n <= 1) return leaf(node, begin, n);
        // Past this depth only halving, which bounds the depth and keeps every leaf small.
        if (depth > kSahDepth) return n <= kLeafSize ? leaf(node, begin, n) : splitMiddle(node, begin, end, 0, depth);

        // Binned surface area heuristic over the widest spread of centres.
        int axis = 0;
        const Vec3 spread = centreBounds.hi - centreBounds.lo;
        if (spread.y > spread.x) axis = 1;
        if (spread.z > component(spread, axis)) axis = 2;
        const double lo = component(centreBounds.lo, axis);
        const double extent = component(spread, axis);
        // Coinciding centres leave no axis to bin along. The negated test also catches a NaN
        // extent.
        if (!(extent > 0)) return n <= kLeafSize ? leaf(node, begin, n) : splitMiddle(node, begin, end, axis, depth);

        Bounds binBounds[kBins];
        uint32_t binCount[kBins] = {};
        auto binOf = [&](uint32_t entry) {
            // Compared before the cast: far-flung boxes can make the share NaN or infinite.
            const double share = kBins * (component(centres[entry], axis) - lo) / extent;
            // With lo 0 and extent 8, a centre at 3 has share 16 * 3 / 8 = 6 and goes to bin 6.
            // The largest centre has share 16 and is held to bin 15.
            if (!(share > 0)) return 0;
            return share >= kBins ? kBins - 1 : static_cast<int>(share);
        };
        for (uint32_t i = begin; i < end; ++i) {
            const int b = binOf(bvh.order[i]);
            binBounds[b].add(boxes[bvh.order[i]]);
            ++binCount[b];
        }
        double rightArea[kBins];
        uint32_t rightCount[kBins];
        Bounds acc;
        uint32_t count = 0;
        // Sweeping from the right first stores the area and count of bins b to 15, so the sweep
        // from the left can price each boundary at once.
        for (int b = kBins - 1; b > 0; --b) {
            acc.add(binBounds[b]);
            count += binCount[b];
            rightArea[b] = acc.area();
            rightCount[b] = count;
        }
        double best = 1e300;
        int bestSplit = -1;
        acc = Bounds();
        count = 0;
        for (int b = 0; b < kBins - 1; ++b) {
            acc.add(binBounds[b]);
            count += binCount[b];
            // A boundary with nothing on one side would give a child an empty range.
            if (count == 0 || rightCount[b + 1] == 0) continue;
            const double cost = acc.area() * count + rightArea[b + 1] * rightCount[b + 1];
            if (cost < best) {
                best = cost;
                bestSplit = b;
            }
        }
        const double area = bounds.area();
        const double leafCost = kShapeCost * n;
        const double splitCost = kTraversalCost + kShapeCost * best / (area > 0 ? area : 1);
        // Four shapes cost 6 as a leaf. If best is twice the node's area, splitting costs 1 + 1.5
        // * 2 = 4 and wins. More than kLeafSize entries are split whatever the cost.
        if (bestSplit < 0 || (n <= kLeafSize && leafCost <= splitCost)) {
            return n <= kLeafSize ? leaf(node, begin, n) : splitMiddle(node, begin, end, axis, depth);
        }
        const auto middle = std::partition(bvh.order.begin() + begin, bvh.order.begin() + end,
                                           [&](uint32_t entry) { return binOf(entry) <= bestSplit; });
        inner(node, begin, static_cast<uint32_t>(middle - bvh.order.begin()), end, depth);
    }

    void leaf(uint32_t node, uint32_t begin, uint32_t n) {
        bvh.nodes[node].first = begin;
        bvh.nodes[node].count = static_cast<uint16_t>(n);
    }

    void splitMiddle(uint32_t node, uint32_t begin, uint32_t end, int axis, int depth) {
        const uint32_t middle = begin + (end - begin) / 2;
        std::nth_element(bvh.order.begin() + begin, bvh.order.begin() + middle, bvh.order.begin() + end,
                         [&](uint32_t a, uint32_t b) {
                             return component(centres[a], axis) < component(centres[b], axis);
                         });
        inner(node, begin, middle, end, depth);
    }

    void inner(uint32_t node, uint32_t begin, uint32_t middle, uint32_t end, int depth) {
        // Nodes are addressed by index because emplace_back may move them. Nothing was appended
        // since node itself, so left is node + 1.
        const uint32_t left = static_cast<uint32_t>(bvh.nodes.size());
        bvh.nodes.emplace_back();
        build(left, begin, middle, depth + 1);
        const uint32_t right = static_cast<uint32_t>(bvh.nodes.size());
        bvh.nodes.emplace_back();
        build(right, middle, end, depth + 1);
        bvh.nodes[node].first = right;
        bvh.nodes[node].count = 0;
    }
};

}  // namespace

void Bounds::add(const Vec3& p) {
    // Comparisons rather than fmin and fmax, which are library calls and held up the build; a
    // NaN coordinate is passed over as fmin would.
    lo = {p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z};
    hi = {p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z};
}

void Bounds::add(const Bounds& b) {
    // An empty box has lo above hi, and adding its corners would stretch this one to 1e300.
    if (b.empty()) return;
    add(b.lo);
    add(b.hi);
}

double Bounds::area() const {
    if (empty()) return 0;
    const Vec3 d = hi - lo;
    return 2 * (d.x * d.y + d.y * d.z + d.z * d.x);
}

Bvh buildBvh(const std::vector<Bounds>& boxes) {
    Builder builder(boxes);
    builder.centres.resize(boxes.size());
    for (uint32_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].empty()) continue;
        builder.centres[i] = boxes[i].centre();
        builder.bvh.order.push_back(i);
    }
    if (builder.bvh.order.empty()) return {};
    // Every leaf holds an entry, so n entries make at most 2n - 1 nodes.
    builder.bvh.nodes.reserve(2 * builder.bvh.order.size());
    builder.bvh.nodes.emplace_back();
    builder.build(0, 0, static_cast<uint32_t>(builder.bvh.order.size()), 0);
    return std::move(builder.bvh);
}
