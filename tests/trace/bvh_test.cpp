// The tree's two queries against testing every box, over random boxes and rays.
#include "trace/bvh.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The ray's entry into a box as the hit it stands for, when the ray starts outside it.
bool hitOf(const Bounds& box, const Vec3& o, const Vec3& d, double tMin, double tMax, double& t) {
    const Vec3 inv{1 / d.x, 1 / d.y, 1 / d.z};
    double entry;
    if (!entersBox(box, o, inv, tMin, tMax, entry) || !(entry > tMin)) return false;
    t = entry;
    return true;
}

struct Case {
    const char* name;
    int boxes;
    double spread;  // of the boxes' corners
    double size;    // of the largest box
    bool flatOnes;  // some boxes of no thickness along an axis, some rays along the axes
};

TEST(Bvh, NearestAndAnyHitAgreeWithTestingEveryBox) {
    const Case cases[] = {
        {"one box", 1, 1, 1, false},
        {"a few far apart", 7, 100, 1, false},
        {"many small ones", 3000, 10, 0.3, false},
        {"many overlapping", 500, 1, 2, false},
        {"flat boxes and axis rays", 800, 10, 1, true},
    };
    std::mt19937_64 random(23);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uniform_real_distribution<double> where(-c.spread, c.spread), size(0, c.size), unit(-1, 1);
        std::vector<Bounds> boxes(c.boxes);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Vec3 lo{where(random), where(random), where(random)};
            Vec3 extent{size(random), size(random), size(random)};
            if (c.flatOnes && i % 3 == 0) extent.y = 0;
            boxes[i].add(lo);
            boxes[i].add(lo + extent);
        }
        // An empty box is left out of the tree and never hit.
        boxes.push_back(Bounds());
        const Bvh bvh = buildBvh(boxes);
        ASSERT_EQ(bvh.order.size(), boxes.size() - 1);

        int hits = 0;
        for (int r = 0; r < 2000; ++r) {
            // Most rays aimed near a box, so they meet a few; the rest anywhere.
            const Bounds& aim = boxes[random() % c.boxes];
            const Vec3 target = aim.centre() + Vec3{unit(random), unit(random), unit(random)} * c.size;
            Vec3 o{3 * where(random), 3 * where(random), 3 * where(random)};
            Vec3 d = r % 4 == 3 ? Vec3{unit(random), unit(random), unit(random)} : target - o;
            if (c.flatOnes && r % 2 == 0) {
                d = r % 4 == 0 ? Vec3{0, 1, 0} : Vec3{0, 0, -1};
                o = target - d * (4 * c.spread);
            }
            const double tMax = r % 5 == 0 ? 1.0 : 1e300;

            double bruteT = tMax;
            int bruteBox = -1;
            for (size_t i = 0; i < boxes.size(); ++i) {
                double t;
                if (hitOf(boxes[i], o, d, 0, bruteT, t)) {
                    bruteT = t;
                    bruteBox = static_cast<int>(i);
                }
            }
            int nearestBox = -1;
            double nearestT = 0;
            const bool found = bvh.nearest(o, d, 0, tMax, [&](uint32_t entry, double before, double& t) {
                if (!hitOf(boxes[entry], o, d, 0, before, t)) return false;
                nearestBox = static_cast<int>(entry);
                nearestT = t;
                return true;
            });
            const bool any = bvh.any(o, d, 0, tMax, [&](uint32_t entry, double before, double& t) {
                return hitOf(boxes[entry], o, d, 0, before, t);
            });
            ASSERT_EQ(found, bruteBox >= 0) << "ray " << r;
            ASSERT_EQ(any, bruteBox >= 0) << "ray " << r;
            if (!found) continue;
            ++hits;
            // Boxes entered at the very same t may come in either order.
            ASSERT_EQ(nearestT, bruteT) << "ray " << r;
            if (nearestBox != bruteBox) {
                double t;
                ASSERT_TRUE(hitOf(boxes[nearestBox], o, d, 0, 1e300, t));
                ASSERT_EQ(t, bruteT);
            }
        }
        // The rays meet something often enough for the comparison to mean something.
        EXPECT_GT(hits, 50);
    }
}

TEST(Bvh, ThousandsOfBoxesAtOnePlaceStayWithinTheDepthBound) {
    // Centres that cannot be split by position: halving alone must bound the depth.
    std::vector<Bounds> boxes(100000);
    for (Bounds& b : boxes) {
        b.add(Vec3{0, 0, 0});
        b.add(Vec3{1, 1, 1});
    }
    const Bvh bvh = buildBvh(boxes);
    std::vector<int> depth(bvh.nodes.size(), 0);
    int deepest = 0, seen = 0;
    for (size_t i = 0; i < bvh.nodes.size(); ++i) {
        const BvhNode& n = bvh.nodes[i];
        deepest = std::max(deepest, depth[i]);
        if (n.count > 0) {
            seen += n.count;
            continue;
        }
        depth[i + 1] = depth[n.first] = depth[i] + 1;
    }
    EXPECT_EQ(seen, 100000);
    EXPECT_LE(deepest, kMaxBvhDepth);
    int visited = 0;
    EXPECT_TRUE(bvh.nearest({0.5, 0.5, -5}, {0, 0, 1}, 0, 1e300, [&](uint32_t, double, double& t) {
        ++visited;
        t = 5;
        return true;
    }));
    EXPECT_EQ(visited, 100000);
}

}  // namespace
