// Pictures against closed forms: silhouettes, shading levels, the shadow's place, samples and
// threads.
#include "trace/parallel.h"
#include "trace/renderer.h"
#include "trace/scene.h"

#include "trace_support.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

// The ambient level the README and --help promise, written out so a changed level shows.
constexpr double kStatedAmbient = 0.2;

const Vec3 kGrey{0.5, 0.5, 0.5};
const Vec3 kNone{0, 0, 0};

std::string rows(const double m[12]) {
    std::ostringstream t;
    t.precision(17);
    t << "transform(";
    for (int r = 0; r < 3; ++r) t << "(" << m[r * 4] << "," << m[r * 4 + 1] << "," << m[r * 4 + 2] << "," << m[r * 4 + 3] << "),";
    t << "(0,0,0,1),";
    return t.str();
}

TracedPicture trace(const std::string& text, int width, int height, int samples = 1, int threads = 0) {
    TraceOptions options;
    options.width = width;
    options.height = height;
    options.samples = samples;
    options.threads = threads;
    return traceScene(sceneOf(text), options);
}

int byteOf(double c) { return static_cast<int>(std::lround(std::fmin(c, 1.0) * 255)); }

// Far away with a narrow view: nearly a parallel projection, 50 pixels a unit round (0, 0).
constexpr int kSide = 200;
constexpr double kPixelsPerUnit = 50;
const std::string kFarCamera = [] {
    std::ostringstream t;
    t.precision(17);
    t << "camera { fov=" << 2 * std::atan(2.0 / 1000) * 180 / M_PI << "; position=(0,0,1000); direction=(0,0,-1); }";
    return t.str();
}();
double worldX(double px) { return (px - kSide / 2.0) / kPixelsPerUnit; }

TEST(TracedPicture, UnitSphereStraightAheadFillsTheDiskOfItsViewingCone) {
    constexpr int kWidth = 320, kHeight = 240;
    constexpr double kDistance = 6;
    const TracedPicture picture =
        trace(sceneHeader("camera { fov=30; position=(0,0,6); direction=(0,0,-1); }") +
                  "sphere { " + materialText(kGrey, kNone) + " }\n",
              kWidth, kHeight);
    // Tangent rays make an angle asin(1/d) with the axis; the picture's half height is tan(15 deg).
    const double radius = std::tan(std::asin(1 / kDistance)) / std::tan(15 * M_PI / 180) * kHeight / 2;
    const LitArea lit = litArea(picture);
    EXPECT_NEAR(lit.pixels, M_PI * radius * radius, 2 * radius) << "the area, within one row of pixels";
    EXPECT_NEAR(lit.centreX, kWidth / 2.0, 0.5);
    EXPECT_NEAR(lit.centreY, kHeight / 2.0, 0.5);
    EXPECT_EQ(silhouetteMisses(picture, [&](double x, double y) {
                  return std::hypot(x - kWidth / 2.0, y - kHeight / 2.0) <= radius;
              }),
              0);
}

// The writer's own camera, tilted down at the origin: small spheres land where OpenGL's
// projection with y up puts their centres.
TEST(TracedPicture, TiltedCameraPlacesPointsAsOpenGLProjectsThem) {
    constexpr int kWidth = 400, kHeight = 300;
    const std::string camera = "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }";
    const Scene reference = sceneOf(sceneHeader(camera));
    for (const Vec3& centre : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{-1, -0.5, 1}}) {
        std::ostringstream entry;
        entry << "translate(" << centre.x << "," << centre.y << "," << centre.z
              << ",scale(0.05,0.05,0.05,sphere { " << materialText(kGrey, kGrey) << " }))";
        const TracedPicture picture = trace(sceneHeader(camera) + entry.str(), kWidth, kHeight);
        const LitArea lit = litArea(picture);
        double x = 0, y = 0;
        projectThroughGl(reference.camera, kWidth, kHeight, centre, x, y);
        SCOPED_TRACE("centre (" + std::to_string(centre.x) + "," + std::to_string(centre.y) + "," +
                     std::to_string(centre.z) + ")");
        ASSERT_GT(lit.pixels, 10);
        EXPECT_NEAR(lit.centreX, x, 0.5);
        EXPECT_NEAR(lit.centreY, y, 0.5);
    }
}

struct ShapeCase {
    const char* what;
    std::string entry;
    std::function<bool(double x, double y)> inside;  // in world units on the plane z = 0
};

// Each shape alone, seen from far along -z: its outline against the closed form.
TEST(TracedPicture, EachShapeAloneHasTheOutlineOfItsClosedForm) {
    const std::string material = materialText(kGrey, kGrey);
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const double rotate30[12] = {c30, -s30, 0, 0, s30, c30, 0, 0, 0, 0, 1, 0};
    // The cone's axis (its z) along the world's +x, from x = -1.
    const double sideways[12] = {0, 0, 1, -1, 0, 1, 0, 0, -1, 0, 0, 0};
    const std::vector<ShapeCase> cases = {
        {"sphere", "scale(1.5,1.5,1.5,sphere { " + material + " })",
         [](double x, double y) { return x * x + y * y <= 1.5 * 1.5; }},
        {"box, as the writer places it, turned by 30 degrees",
         rows(rotate30) + "scale(2,1,0.5,translate(0.5,0.5,0.5,box { " + material + " })))",
         [&](double x, double y) {
             const double u = c30 * x + s30 * y, v = -s30 * x + c30 * y;
             return u >= 0 && u <= 2 && v >= 0 && v <= 1;
         }},
        {"cone with a zero top radius", rows(sideways) + "cone { height=2; bottom_radius=1; top_radius=0; " + material + " })",
         [](double x, double y) { return x >= -1 && x <= 1 && std::fabs(y) <= 1 - (x + 1) / 2; }},
        {"cone with both radii", rows(sideways) + "cone { height=2; bottom_radius=0.5; top_radius=1.2; " + material + " })",
         [](double x, double y) { return x >= -1 && x <= 1 && std::fabs(y) <= 0.5 + 0.7 * (x + 1) / 2; }},
        {"one-face polymesh",
         "polymesh { points=((-1,-1,0),(1.5,-0.5,0),(0,1.5,0)); faces=((0,1,2)); " + material + " }",
         [](double x, double y) {
             // Inside when on the left of every edge, counter-clockwise.
             auto left = [&](double ax, double ay, double bx, double by) {
                 return (bx - ax) * (y - ay) - (by - ay) * (x - ax) >= 0;
             };
             return left(-1, -1, 1.5, -0.5) && left(1.5, -0.5, 0, 1.5) && left(0, 1.5, -1, -1);
         }},
        {"polymesh with one four-point face",
         "polymesh { points=((-1,-1,0),(1,-1,0),(1,1,0),(-1,1,0)); faces=((0,1,2,3)); " + material + " }",
         [](double x, double y) { return std::fabs(x) <= 1 && std::fabs(y) <= 1; }},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TracedPicture picture = trace(sceneHeader(kFarCamera) + c.entry + "\n", kSide, kSide);
        int inside = 0;
        EXPECT_EQ(silhouetteMisses(picture, [&](double x, double y) { return c.inside(worldX(x), worldX(y)); },
                                   &inside),
                  0);
        EXPECT_GT(inside, 2000);
    }
}

struct CapCase {
    const char* what;
    double bottom, top;
    bool fromAbove;
    double radius;  // where the probe looks, from the axis
    double lambert;  // the light's cosine there: 1 on a cap, 1/sqrt(2) on this cone's side
};

// Looking down a cone's axis with the light behind the eye: a cap faces the light square on,
// the side at 45 degrees. Without its cap an open end would show the inside of the side.
TEST(TracedPicture, ConeCapsCloseTheEndsWhoseRadiusIsAboveZero) {
    const std::vector<CapCase> cases = {
        {"open bottom, top cap from above", 0, 1, true, 0.3, 1},
        {"open top, bottom cap from below", 1, 0, false, 0.3, 1},
        {"pointed top from above: side only", 1, 0, true, 0.5, 1 / std::sqrt(2.0)},
        {"both radii, top cap from above", 0.5, 1.5, true, 0.3, 1},
        {"both radii, bottom cap from below", 0.5, 1.5, false, 0.3, 1},
        {"point toward the eye from below: side only", 0, 1, false, 0.5, 1 / std::sqrt(2.0)},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string camera = c.fromAbove ? "camera { fov=1; position=(0,0,100); direction=(0,0,-1); }"
                                               : "camera { fov=1; position=(0,0,-100); direction=(0,0,1); }";
        const std::string light = c.fromAbove ? "directional_light { direction=(0,0,-1); color=(1,1,1); }"
                                              : "directional_light { direction=(0,0,1); color=(1,1,1); }";
        std::ostringstream cone;
        cone << "cone { height=" << std::fabs(c.top - c.bottom) << "; bottom_radius=" << c.bottom
             << "; top_radius=" << c.top << "; " << materialText(kGrey, kGrey) << " }";
        const TracedPicture picture = trace(sceneHeader(camera, light) + cone.str(), 101, 101);
        // fov 1 at 100: the picture's half height is 0.873 units; radius r is r / 0.873 * 50.5 pixels out.
        const int x = 50 + static_cast<int>(std::lround(c.radius / (100 * std::tan(M_PI / 360)) * 50.5));
        const int expected = byteOf(0.5 * kStatedAmbient + 0.5 * c.lambert);
        EXPECT_EQ(pixelAt(picture, x, 50), (Rgb{expected, expected, expected}));
    }
}

TEST(TracedPicture, ConeWithNoRadiusShowsNothing) {
    const TracedPicture picture = trace(sceneHeader(kFarCamera) + "cone { height=2; bottom_radius=0; top_radius=0; " +
                                            materialText(kGrey, kGrey) + " }",
                                        kSide, kSide);
    EXPECT_EQ(silhouetteMisses(picture, [](double, double) { return false; }), 0);
}

// Seen from above and in front, a sphere over a wide box: the box is lit except in the
// ellipse the light's direction (-1,-2,-1) throws the sphere's outline onto it.
TEST(TracedPicture, SphereShadowsTheBoxBelowWhereTheLightPutsIt) {
    constexpr int kWidth = 400, kHeight = 300;
    const std::string camera = "camera { fov=40; position=(0,9,7); direction=(0,-9,-7); }";
    const std::string light = "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }";
    const Vec3 diffuse{0.8, 0.6, 0.4}, ambient{0.5, 0.5, 0.5};
    // The box's top at y = 0, the sphere of radius 0.5 at height 3.
    const std::string text = sceneHeader(camera, light) + "translate(0,-0.5,0,scale(12,1,12,box { " +
                             materialText(diffuse, ambient) + " }))\n" +
                             "translate(0,3,0,scale(0.5,0.5,0.5,sphere { " + materialText(kGrey, kGrey) + " }))\n";
    const TracedPicture picture = trace(text, kWidth, kHeight);
    const SceneCamera reference = sceneOf(text).camera;

    const double lambert = 2 / std::sqrt(6.0);  // the top's normal against the light
    const Rgb lit{byteOf(0.5 * kStatedAmbient + 0.8 * 0.7 * lambert), byteOf(0.5 * kStatedAmbient + 0.6 * 0.7 * lambert),
                  byteOf(0.5 * kStatedAmbient + 0.4 * 0.7 * lambert)};
    const Rgb shadowed{byteOf(0.5 * kStatedAmbient), byteOf(0.5 * kStatedAmbient), byteOf(0.5 * kStatedAmbient)};
    auto at = [&](const Vec3& p) {
        double x = 0, y = 0;
        projectThroughGl(reference, kWidth, kHeight, p, x, y);
        return pixelAt(picture, static_cast<int>(x), static_cast<int>(y));
    };
    // Along the light from the centre (0,3,0) down to y = 0: the shadow's centre.
    const Vec3 centre{-1.5, 0, -1.5};
    // The ellipse's half axes on the floor: 0.5 across the light, 0.5 / cos across the other way.
    const Vec3 across = normalize({1, 0, -1}) * 0.5;
    const Vec3 along = normalize({1, 0, 1}) * (0.5 * std::sqrt(6.0) / 2);
    EXPECT_EQ(at(centre), shadowed);
    for (const Vec3& axis : {across, along, -across, -along}) {
        EXPECT_EQ(at(centre + axis * 0.8), shadowed);
        EXPECT_EQ(at(centre + axis * 1.2), lit);
    }
    // The other side of the sphere and right under it are in the light.
    EXPECT_EQ(at({1.5, 0, 1.5}), lit);
    EXPECT_EQ(at({0, 0, 2}), lit);
}

// One large face-on grid of 10,000 triangles behind a small sphere: every pixel of the grid is
// found through the tree, and the nearer sphere wins where both are.
TEST(TracedPicture, TenThousandFaceMeshHasNoHolesAndTheNearestShapeWins) {
    std::ostringstream mesh;
    mesh << "polymesh { points=(";
    constexpr int kColumns = 100, kRows = 50;
    for (int j = 0; j <= kRows; ++j)
        for (int i = 0; i <= kColumns; ++i)
            mesh << (i || j ? "," : "") << "(" << -1.5 + 3.0 * i / kColumns << "," << -1.0 + 2.0 * j / kRows << ",0)";
    mesh << "); faces=(";
    for (int j = 0; j < kRows; ++j) {
        for (int i = 0; i < kColumns; ++i) {
            const int a = j * (kColumns + 1) + i, b = a + 1, c = a + kColumns + 1, d = c + 1;
            mesh << (i || j ? "," : "") << "(" << a << "," << b << "," << d << "),(" << a << "," << d << "," << c << ")";
        }
    }
    mesh << "); " << materialText({0, 0, 1}, kNone) << " }\n";
    const std::string sphere = "translate(0.4,0.2,1,scale(0.3,0.3,0.3,sphere { " + materialText({1, 0, 0}, {1, 0, 0}) + " }))\n";
    const TracedPicture picture = trace(sceneHeader(kFarCamera) + mesh.str() + sphere, kSide, kSide);
    ASSERT_EQ(sceneOf(sceneHeader(kFarCamera) + mesh.str()).objects[0].faces.size(), 10000u);

    EXPECT_EQ(silhouetteMisses(picture, [](double x, double y) {
                  return std::fabs(worldX(x)) <= 1.5 && std::fabs(worldX(y)) <= 1;
              }),
              0);
    const double sphereRadius = 0.3 * kPixelsPerUnit * 1000 / 999;  // a little nearer than the grid
    int red = 0, blueInTheDisk = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Rgb p = pixelAt(picture, x, y);
            const double r = std::hypot(x + 0.5 - (100 + 0.4 * kPixelsPerUnit), y + 0.5 - (100 + 0.2 * kPixelsPerUnit));
            if (r > sphereRadius - 1) continue;
            if (p.r > 0 && p.b == 0) ++red;
            if (p.b > 0) ++blueInTheDisk;
        }
    }
    EXPECT_GT(red, 550);
    EXPECT_EQ(blueInTheDisk, 0);
}

const std::string kTwoShapes = sceneHeader("camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }",
                                           "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }") +
                               "sphere { " + materialText({1, 1, 0}, {1, 1, 0}) + " }\n" +
                               "translate(0.8,-1,0,box { " + materialText({0.2, 0.4, 0.9}, {0.2, 0.4, 0.9}) + " })\n";

TEST(TracedPicture, SamePictureWhateverTheThreadCountAndEveryTime) {
    const TracedPicture one = trace(kTwoShapes, 150, 100, 4, 1);
    EXPECT_TRUE(trace(kTwoShapes, 150, 100, 4, 1) == one);
    EXPECT_TRUE(trace(kTwoShapes, 150, 100, 4, 3) == one);
    EXPECT_TRUE(trace(kTwoShapes, 150, 100, 4, 16) == one);
}

// With no --threads, as many workers as the cores this process may run on (taskset's or a
// batch system's share), not one a core of the machine: a job given two cores of sixteen
// would otherwise start sixteen threads that fight over them.
TEST(TracedPicture, ByDefaultOneWorkerACoreThisProcessMayRunOn) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core: nothing to hold back";
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    TraceOptions options;
    options.width = 150;
    options.height = 100;
    TraceStats held, free;
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const TracedPicture onOne = traceScene(sceneOf(kTwoShapes), options, {}, &held);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    const TracedPicture onAll = traceScene(sceneOf(kTwoShapes), options, {}, &free);
    EXPECT_EQ(held.threads, 1);
    EXPECT_EQ(free.threads, std::min(CPU_COUNT(&all), tileCount(150, 100, kTileSize)));
    EXPECT_TRUE(onOne == onAll);
}

// Jittered samples stay inside their pixel: edges blend, and the picture's total light is the
// one-sample picture's, give or take its edge pixels.
TEST(TracedPicture, SamplesBlendEdgesWithoutMovingThePicture) {
    const TracedPicture single = trace(kTwoShapes, 150, 100, 1);
    const TracedPicture many = trace(kTwoShapes, 150, 100, 16);
    const TracedPicture odd = trace(kTwoShapes, 150, 100, 7);
    ASSERT_FALSE(many == single);
    auto total = [](const TracedPicture& p) {
        double sum = 0;
        for (unsigned char c : p.rgb) sum += c;
        return sum;
    };
    // Darker than the sphere's unlit yellow yet yellow: part sphere, part background.
    auto blended = [](const TracedPicture& p) {
        int count = 0;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const Rgb c = pixelAt(p, x, y);
                if (c.b == 0 && c.r == c.g && c.r > 0 && c.r < byteOf(kStatedAmbient)) ++count;
            }
        }
        return count;
    };
    EXPECT_EQ(blended(single), 0);
    EXPECT_GT(blended(many), 20);
    // The light's centre of mass, in pixels: where the picture sits.
    auto centre = [](const TracedPicture& p, double& cx, double& cy) {
        double sum = 0;
        cx = cy = 0;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const Rgb c = pixelAt(p, x, y);
                const double weight = c.r + c.g + c.b;
                sum += weight;
                cx += weight * x;
                cy += weight * y;
            }
        }
        cx /= sum;
        cy /= sum;
    };
    double x1, y1;
    centre(single, x1, y1);
    for (const TracedPicture* p : {&many, &odd}) {
        EXPECT_NEAR(total(*p) / total(single), 1.0, 0.01);
        double x, y;
        centre(*p, x, y);
        EXPECT_NEAR(x, x1, 0.05);
        EXPECT_NEAR(y, y1, 0.05);
    }
}

}  // namespace

namespace {

// A triangle far past where float arithmetic on squared coordinates holds (Embree's), seen
// from as far away again: both worlds trace it as they trace it at the origin's scale.
TEST(TracedPicture, TrianglesAtAnyScaleAreTracedAsAtTheOrigins) {
    const auto triangleAt = [](double s) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "camera { fov=30; position=(0,0,%.17g); direction=(0,0,-1); }\n"
                      "polymesh { points=((%.17g,%.17g,0),(%.17g,%.17g,0),(0,%.17g,0)); faces=((0,1,2)); ",
                      4 * s, -s, -s, s, -s, s);
        const std::string header = sceneHeader("");
        return header + text + materialText(kGrey, kGrey) + " }\n";
    };
    const TracedPicture atOrigin = trace(triangleAt(1), 32, 24);
    ASSERT_GT(litArea(atOrigin).pixels, 100);
    for (double s : {1e10, 5e18, 1e30, 5e37}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(trace(triangleAt(s), 32, 24).rgb, atOrigin.rgb);
    }
}

}  // namespace
