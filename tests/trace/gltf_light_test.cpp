// The glTF route's light transport held to closed forms on small scenes made in the test:
// a sun on a plane, the penumbra of an edge, a furnace, a translucent layer's shadow, and the
// texture lookups.
#include "gltf_scene_support.h"
#include "trace/path_shader.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TraceOptions closedForm(int width, int height, int samples) {
    TraceOptions o;
    o.width = width;
    o.height = height;
    o.samples = samples;
    o.sky = 0;
    o.bounces = 0;
    o.lightSizeDegrees = 0;
    return o;
}

const std::vector<double> kWhite{1, 1, 1, 1};
const std::vector<double> kBlack{0, 0, 0, 1};

TEST(GltfLight, SunOnAWhitePlaneGivesCosineTimesItsStrength) {
    ScratchFolder folder;
    for (double degrees : {0.0, 30.0, 60.0, 85.0}) {
        for (double size : {0.0, 5.0}) {
            SCOPED_TRACE("sun at " + std::to_string(degrees) + " degrees, " + std::to_string(size) + " across");
            GltfFixture f;
            f.camera({0, 0, 3}, {0, 0, 0}, 30, 1);
            const double theta = degrees * M_PI / 180;
            f.sun({std::sin(theta), 0, -std::cos(theta)}, 0.8);
            f.quad({-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}, f.material(kWhite));
            TraceOptions o = closedForm(8, 8, 16);
            o.lightSizeDegrees = size;
            const TracedPicture picture = traceGltf(f.save(folder.path("plane.glb")), o);
            ASSERT_EQ(picture.rgb.size(), 8u * 8 * 3);
            // A point light exactly in every pixel; a disc of 5 degrees lights by its mean cosine,
            // within 0.1% of its centre's, each pixel's samples spread round it.
            double mean = 0;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    if (size == 0) {
                        ASSERT_NEAR(channelAt(picture, x, y, 1), 0.8 * std::cos(theta), 1.0 / 255);
                    }
                    mean += channelAt(picture, x, y, 1) / 64;
                }
            }
            EXPECT_NEAR(mean, 0.8 * std::cos(theta), 1.0 / 255);
        }
    }
}

// A black half-plane at height 1 over a white floor, the sun straight above: across the
// edge's shadow the floor shows the share of the sun's disc the edge leaves, a circular
// segment of it, over a width of 2 tan(size / 2).
TEST(GltfLight, PenumbraIsTheShareOfTheSunsDiscTheEdgeLeaves) {
    ScratchFolder folder;
    const int width = 96, height = 8;
    const double eyeX = 1.5, eyeHeight = 4, fov = 5, aspect = double(width) / height;
    for (double size : {0.0, 10.0, 20.0}) {
        SCOPED_TRACE(std::to_string(size) + " degrees across");
        GltfFixture f;
        f.camera({eyeX, 0, eyeHeight}, {eyeX, 0, 0}, fov, aspect);
        f.sun({0, 0, -1}, 1);
        f.quad({-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}, f.material(kWhite));
        f.quad({-20, -20, 1}, {0, -20, 1}, {0, 20, 1}, {-20, 20, 1}, f.material(kBlack));
        TraceOptions o = closedForm(width, height, 64);
        o.lightSizeDegrees = size;
        const TracedPicture picture = traceGltf(f.save(folder.path("edge.glb")), o);
        ASSERT_EQ(picture.width, width);
        const double halfWidth = eyeHeight * std::tan(fov * M_PI / 360) * aspect, pixel = 2 * halfWidth / width;
        const double reach = std::tan(size * M_PI / 360);  // the penumbra's half width at height 1
        int partial = 0;
        for (int x = 0; x < width; ++x) {
            const double floorX = eyeX + (2 * (x + 0.5) / width - 1) * halfWidth;
            if (std::fabs(floorX) > 0.4) continue;
            double expected = floorX > 0 ? 1 : 0;
            if (reach > 0) {
                const double t = std::clamp(floorX / reach, -1.0, 1.0);
                expected = (std::acos(-t) + t * std::sqrt(1 - t * t)) / M_PI;
            } else if (std::fabs(floorX) < pixel) {
                continue;
            }
            double mean = 0;
            for (int y = 0; y < height; ++y) mean += channelAt(picture, x, y, 0) / height;
            EXPECT_NEAR(mean, expected, 0.07) << "at x = " << floorX;
            partial += mean > 0.05 && mean < 0.95;
        }
        // The penumbra's columns: none for a point, about 2 tan(size / 2) / pixel otherwise.
        EXPECT_NEAR(partial, 2 * reach / pixel * 0.8, 2 + 0.15 * 2 * reach / pixel);
    }
}

// A deep white box (albedo 1) open behind the camera, under a sky of 0.5: light bounces
// until it leaves by the opening, so every pixel converges to the sky, with any number of
// bounces followed before the roulette takes over.
TEST(GltfLight, FurnaceBoxConvergesToTheSky) {
    ScratchFolder folder;
    GltfFixture f;
    f.camera({0, 0, 0}, {0, 0, -1}, 60, 1);
    const int white = f.material(kWhite);
    f.quad({-1, -1, -3}, {1, -1, -3}, {1, 1, -3}, {-1, 1, -3}, white);
    f.quad({-1, -1, 1}, {-1, -1, -3}, {-1, 1, -3}, {-1, 1, 1}, white);
    f.quad({1, -1, -3}, {1, -1, 1}, {1, 1, 1}, {1, 1, -3}, white);
    f.quad({-1, 1, -3}, {1, 1, -3}, {1, 1, 1}, {-1, 1, 1}, white);
    f.quad({-1, -1, 1}, {1, -1, 1}, {1, -1, -3}, {-1, -1, -3}, white);
    const std::string path = f.save(folder.path("furnace.glb"));
    for (int bounces : {0, 4}) {
        SCOPED_TRACE(std::to_string(bounces) + " bounces");
        TraceOptions o = closedForm(16, 16, 64);
        o.sky = 0.5;
        o.bounces = bounces;
        const TracedPicture picture = traceGltf(path, o);
        ASSERT_EQ(picture.rgb.size(), 16u * 16 * 3);
        double mean = 0;
        for (unsigned char c : picture.rgb) mean += c / 255.0 / picture.rgb.size();
        EXPECT_NEAR(mean, 0.5, 0.015);
    }
}

// Black layers at height 1 over a white floor, the sun straight above: under the opaque one
// the floor is dark, under one of alpha 0.4 it has 0.6 of the sun, lighter, as under a wing.
TEST(GltfLight, TranslucentLayerLetsItsShareOfTheSunThrough) {
    ScratchFolder folder;
    GltfFixture f;
    f.camera({0, -4, 0.5}, {0, 0, 0}, 40, 2);
    f.sun({0, 0, -1}, 1);
    f.quad({-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}, f.material(kWhite));
    f.quad({-2, -1, 1}, {-0.2, -1, 1}, {-0.2, 1, 1}, {-2, 1, 1}, f.material(kBlack));
    f.quad({0.2, -1, 1}, {2, -1, 1}, {2, 1, 1}, {0.2, 1, 1}, f.material({0, 0, 0, 0.4}, -1, "BLEND"));
    const TracedPicture picture = traceGltf(f.save(folder.path("layers.glb")), closedForm(64, 32, 4));
    ASSERT_EQ(picture.width, 64);
    // The floor at (x, 0, 0) from this camera: the picture's middle row, x across it.
    const double halfWidth = std::tan(20 * M_PI / 180) * 2 * std::sqrt(16 + 0.25);
    auto column = [&](double x) { return static_cast<int>(32 + x / halfWidth * 32); };
    const int row = 16;
    EXPECT_NEAR(channelAt(picture, column(-1), row, 0), 0, 1.0 / 255) << "under the opaque layer";
    EXPECT_NEAR(channelAt(picture, column(1), row, 0), 0.6, 1.5 / 255) << "under the translucent layer";
    EXPECT_NEAR(channelAt(picture, column(0), row, 0), 1, 1.0 / 255) << "between them";
}

// A 2 x 2 texture (red, green over blue, white) on a quad that fills the picture, lit from
// the camera: each point shows the texel its coordinates name, v down from the image's top,
// blended bilinearly between texel centres and wrapped as the sampler says.
TEST(GltfLight, TexturesAreLookedUpBilinearlyWithTheSamplersWrap) {
    struct Case {
        int wrap;
        double uv[2];
        Vec3 colour;
    };
    const Vec3 red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1}, white{1, 1, 1};
    const std::vector<Case> cases = {
        {TINYGLTF_TEXTURE_WRAP_REPEAT, {0.25, 0.25}, red},
        {TINYGLTF_TEXTURE_WRAP_REPEAT, {0.75, 0.25}, green},
        {TINYGLTF_TEXTURE_WRAP_REPEAT, {0.25, 0.75}, blue},
        {TINYGLTF_TEXTURE_WRAP_REPEAT, {0.75, 0.75}, white},
        {TINYGLTF_TEXTURE_WRAP_REPEAT, {0.5, 0.25}, (red + green) * 0.5},
        {TINYGLTF_TEXTURE_WRAP_REPEAT, {0.5, 0.5}, (red + green + blue + white) * 0.25},
        {TINYGLTF_TEXTURE_WRAP_REPEAT, {1.25, 1.75}, blue},
        {TINYGLTF_TEXTURE_WRAP_REPEAT, {1.0, 0.25}, (red + green) * 0.5},
        {TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE, {1.0, 0.25}, green},
        {TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE, {1.75, 1.75}, white},
        {TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT, {1.25, 0.25}, green},
        {TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT, {1.75, 1.25}, blue},
    };
    const std::vector<unsigned char> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ScratchFolder folder;
    const int side = 64;
    for (int wrap : {TINYGLTF_TEXTURE_WRAP_REPEAT, TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE,
                     TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT}) {
        GltfFixture f;
        f.camera({0, 0, 3}, {0, 0, 0}, 2 * std::atan(1.0 / 3) * 180 / M_PI, 1);
        f.sun({0, 0, -1}, 1);
        // Texture coordinates 0 to 2 from the top left corner.
        f.quad({-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, f.material(kWhite, f.texture(2, 2, texels, wrap)), 2, 2);
        const TracedPicture picture = traceGltf(f.save(folder.path("texture.gltf")), closedForm(side, side, 1));
        ASSERT_EQ(picture.width, side);
        for (const Case& c : cases) {
            if (c.wrap != wrap) continue;
            SCOPED_TRACE("wrap " + std::to_string(wrap) + " at (" + std::to_string(c.uv[0]) + ", " +
                         std::to_string(c.uv[1]) + ")");
            // Pixel centres sit at (i + 0.5) / side of the quad: the nearest to the point.
            const int x = static_cast<int>(c.uv[0] / 2 * side), y = side - 1 - static_cast<int>(c.uv[1] / 2 * side);
            const double pixelU = (x + 0.5) / side * 2, pixelV = (side - 1 - y + 0.5) / side * 2;
            ASSERT_NEAR(pixelU, c.uv[0], 0.05);
            ASSERT_NEAR(pixelV, c.uv[1], 0.05);
            // Half a pixel from the point moves a blend by an eighth of a texel's difference.
            EXPECT_NEAR(channelAt(picture, x, y, 0), c.colour.x, 0.07);
            EXPECT_NEAR(channelAt(picture, x, y, 1), c.colour.y, 0.07);
            EXPECT_NEAR(channelAt(picture, x, y, 2), c.colour.z, 0.07);
        }
    }
}

// A texture is kept without its alpha when every texel is opaque, and as one byte a texel into
// a palette when it has at most 256 colours; kept either way, a PNG in the buffer (decoded after
// the file is read) or a data URI (decoded as it is read), it looks up to the last bit as the
// same texels kept as RGBA, in colour and alpha, under every wrap.
TEST(GltfLight, TexturesKeptCompactlyLookUpAsRGBA) {
    struct Case {
        std::string what;
        int colours;       // distinct texels
        bool translucent;  // one texel's alpha below 255
        int channels;
        bool palette;
    };
    const std::vector<Case> cases = {
        {"3 opaque colours", 3, false, 3, true},
        {"256 colours, one translucent", 256, true, 4, true},
        {"257 opaque colours", 257, false, 3, false},
        {"257 colours, one translucent", 257, true, 4, false},
    };
    const int width = 19, height = 14;  // 266 texels
    ScratchFolder folder;
    for (const Case& c : cases) {
        std::vector<unsigned char> texels;
        for (int i = 0; i < width * height; ++i) {
            const int k = i % c.colours;
            texels.insert(texels.end(), {static_cast<unsigned char>(40 * k + 3), static_cast<unsigned char>(250 - 37 * k),
                                         static_cast<unsigned char>(k / 3), 255});
        }
        if (c.translucent) texels[4 * (c.colours - 1) + 3] = 254;
        for (const bool inBuffer : {true, false}) {
            for (int wrap : {TINYGLTF_TEXTURE_WRAP_REPEAT, TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE,
                             TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT}) {
                SCOPED_TRACE(c.what + (inBuffer ? ", in the buffer" : ", a data URI") + ", wrap " + std::to_string(wrap));
                GltfFixture f;
                f.quad({-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
                       f.material(kWhite, f.texture(width, height, texels, wrap, inBuffer)));
                GltfScene scene;
                std::string error;
                ASSERT_TRUE(scene.read(f.save(folder.path("texture.glb")), error)) << error;
                const PosedScene posed = scene.posedAt(0);
                ASSERT_EQ(posed.textures->size(), 1u);
                const SurfaceTexture& kept = posed.textures->front();
                EXPECT_EQ(kept.channels, c.channels);
                EXPECT_EQ(kept.palette.empty(), !c.palette);
                SurfaceTexture rgba = kept;
                rgba.channels = 4;
                rgba.texels = texels;
                rgba.palette.clear();
                int differ = 0;
                for (double u = -1.37; u < 2.4; u += 0.0231)
                    for (double v = -1.21; v < 2.3; v += 0.0277) differ += kept.lookUp(u, v) != rgba.lookUp(u, v);
                EXPECT_EQ(differ, 0);
            }
        }
    }
}

}  // namespace

namespace {

// A coarse sphere (six bands) with smooth normals under a sun from the side: where the
// sphere it stands for faces the sun, no pixel is in shadow, though shadow rays leave facets
// that lie inside that sphere and, at grazing angles, would meet the next facet out.
TEST(GltfLight, CoarseSphereShowsNoFacetsInItsOwnShadow) {
    ScratchFolder folder;
    GltfFixture f;
    f.camera({0, 0, 4}, {0, 0, 0}, 40, 1);
    const Vec3 toSun = normalize({1, 0.3, 0.25});
    f.sun(-toSun, 1);
    f.sphere({0, 0, 0}, 1, 6, f.material(kWhite));
    const int side = 96;
    const TracedPicture picture = traceGltf(f.save(folder.path("sphere.glb")), closedForm(side, side, 1));
    ASSERT_EQ(picture.width, side);
    const double half = std::tan(20 * M_PI / 180);
    int facing = 0, dark = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // The pixel's ray against the unit sphere, well inside the coarse one's outline.
            const Vec3 d = normalize({(2 * (x + 0.5) / side - 1) * half, (2 * (y + 0.5) / side - 1) * half, -1});
            const Vec3 o{0, 0, 4};
            const double b = dot(o, d), c = dot(o, o) - 0.9 * 0.9;
            if (b * b - c <= 0) continue;
            const Vec3 n = normalize(o + d * (-b - std::sqrt(b * b - c)));
            if (dot(n, toSun) < 0.12) continue;
            ++facing;
            dark += channelAt(picture, x, y, 0) < 0.5 * dot(n, toSun);
        }
    }
    ASSERT_GT(facing, 1000);
    EXPECT_EQ(dark, 0) << dark << " of " << facing << " pixels facing the sun";
}

}  // namespace

namespace {

// A black and white edge 4 away through a lens of radius 0.5: focused on it (the default,
// the scene's middle) it stays sharp; focused at 2, each of its points spreads over a disc of
// radius 0.5 x (4 - 2) / 4 in the plane of focus (about 3 pixels), so across the edge each
// pixel shows the share of that disc on the white side, a circular segment of it.
TEST(GltfLight, LensBlursWhatIsOutOfFocusByItsCircleOfConfusion) {
    ScratchFolder folder;
    GltfFixture f;
    const double fov = 20, aperture = 0.5;
    f.camera({0, 0, 0}, {0, 0, -1}, fov, 8);
    f.sun({0, 0, -1}, 1);
    f.quad({0, -1, -4}, {8, -1, -4}, {8, 1, -4}, {0, 1, -4}, f.material(kWhite));
    f.quad({-8, -1, -4}, {0, -1, -4}, {0, 1, -4}, {-8, 1, -4}, f.material(kBlack));
    const std::string path = f.save(folder.path("edge.glb"));
    const int width = 64, height = 8;
    for (double focus : {0.0, 2.0}) {
        SCOPED_TRACE("focus " + std::to_string(focus));
        TraceOptions o = closedForm(width, height, 64);
        o.aperture = aperture;
        o.focus = focus;
        const TracedPicture picture = traceGltf(path, o);
        ASSERT_EQ(picture.width, width);
        const double distance = focus > 0 ? focus : 4;
        const double pixel = 2 * distance * std::tan(fov * M_PI / 360) * 8 / width;  // in the plane of focus
        const double radius = aperture * (4 - distance) / 4 / pixel;                  // the disc's, in pixels
        for (int x = 0; x < width; ++x) {
            const double fromEdge = x + 0.5 - width / 2.0;
            // Over the pixel's width, as its samples spread.
            double expected = 0;
            for (int k = 0; k < 16; ++k) {
                const double at = fromEdge + (k + 0.5) / 16 - 0.5;
                const double t = radius > 0 ? std::clamp(at / radius, -1.0, 1.0) : (at > 0 ? 1 : -1);
                expected += (std::acos(-t) + t * std::sqrt(1 - t * t)) / M_PI / 16;
            }
            double mean = 0;
            for (int y = 0; y < height; ++y) mean += channelAt(picture, x, y, 0) / height;
            EXPECT_NEAR(mean, expected, 0.08) << "at " << fromEdge << " pixels from the edge";
        }
    }
}

}  // namespace

namespace {

// A white quad that moves 1 to the right in the second after time 0, over black: with the
// shutter open that whole second, a point the quad's left edge sweeps over is covered for the
// share of the second the edge has passed it, a ramp 1 wide; shut, the edge stays sharp.
TEST(GltfLight, OpenShutterSmearsAMovingEdgeOverTheWayItMoves) {
    ScratchFolder folder;
    GltfFixture f;
    const double fov = 20;
    f.camera({0, 0, 4}, {0, 0, 0}, fov, 8);
    f.sun({0, 0, -1}, 1);
    f.quad({-1, -1, 0}, {6, -1, 0}, {6, 1, 0}, {-1, 1, 0}, f.material(kWhite));
    f.moveLast({1, 0, 0}, 1);
    GltfScene scene;
    std::string error;
    ASSERT_TRUE(scene.read(f.save(folder.path("moving.glb")), error)) << error;
    const int width = 64, height = 8;
    const double halfWidth = 4 * std::tan(fov * M_PI / 360) * 8;
    for (double shutter : {0.0, 1.0}) {
        SCOPED_TRACE("shutter open " + std::to_string(shutter) + " s");
        TraceOptions o = closedForm(width, height, 32);
        o.stratifyEveryCount = true;
        const TracedPicture picture = traceOpenShutter(scene, 0, shutter, o);
        ASSERT_EQ(picture.width, width);
        for (int x = 0; x < width; ++x) {
            const double planeX = (2 * (x + 0.5) / width - 1) * halfWidth;
            const double pixel = 2 * halfWidth / width;
            if (shutter == 0 && std::fabs(planeX + 1) < pixel) continue;
            const double expected = shutter > 0 ? std::clamp(planeX + 1, 0.0, 1.0) : (planeX > -1 ? 1 : 0);
            double mean = 0;
            for (int y = 0; y < height; ++y) mean += channelAt(picture, x, y, 0) / height;
            // Sixteen moments make the ramp a staircase of sixteen steps.
            EXPECT_NEAR(mean, expected, 1.0 / 16 + 0.03) << "at x = " << planeX;
        }
    }
}

}  // namespace
