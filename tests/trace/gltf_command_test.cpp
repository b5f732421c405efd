// The glTF route through the real programs: armaton-render exports the bee and draws it,
// armaton-trace traces the export, and the two pictures are compared.
#include "gltf_scene_support.h"
#include "trace_support.h"

#include "files/paths.h"
#include "files/png_file.h"
#include "support/scratch_folder.h"
#include "trace/trace_options.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Layer {
    PngImage image;
    std::vector<unsigned char> alpha;
    unsigned char alphaAt(int x, int y) const { return alpha[static_cast<size_t>(y) * image.width + x]; }
    double luminance(int x, int y) const {
        const unsigned char* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        return 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
    }
};

Layer readLayer(const std::string& path) {
    Layer layer;
    std::string error;
    EXPECT_TRUE(readPNG(path, layer.image, layer.alpha, &error)) << path << ": " << error;
    return layer;
}

RunResult runRenderer(std::vector<std::string> arguments, const std::string& folder) {
    const std::string program = ARMATON_RENDER_PROGRAM;
    arguments.insert(arguments.begin(), {program, "--textures", folderOf(program)});
    RunSetting setting;
    setting.folder = folder;
    setting.withoutDisplay = true;
    return runProgram(arguments, setting);
}

// Of the pixels OpenGL drew opaque or left empty (not the wings blended over nothing): those
// both pictures cover over those either covers.
double opaqueOverlap(const Layer& drawn, const Layer& traced) {
    int both = 0, either = 0;
    for (int y = 0; y < drawn.image.height; ++y) {
        for (int x = 0; x < drawn.image.width; ++x) {
            const unsigned char a = drawn.alphaAt(x, y);
            if (a > 0 && a < 255) continue;
            const bool covered = traced.alphaAt(x, y) > 0;
            both += covered && a == 255;
            either += covered || a == 255;
        }
    }
    return either == 0 ? 0 : static_cast<double>(both) / either;
}

// The bee as armaton-render draws it over nothing and exports it, at a small size.
class TracedBee : public ::testing::Test {
protected:
    void SetUp() override {
        const RunResult run = runRenderer({"--size", "170x148", "--background", "transparent", "-o", "bee.glb", "-o",
                                           "drawn.png"},
                                          folder.root());
        ASSERT_EQ(run.status, 0) << run.err;
        drawn = readLayer(folder.path("drawn.png"));
        ASSERT_EQ(drawn.image.width, 170);
    }

    Layer traced(const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"bee.glb", "-o", "traced.png", "--size", "170x148", "--background",
                                           "transparent"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const RunResult run = runTrace(arguments, folder.root());
        EXPECT_EQ(run.status, 0) << run.err;
        return readLayer(folder.path("traced.png"));
    }

    // The wings, where OpenGL blended them over nothing.
    bool seeThrough(int x, int y) const { return drawn.alphaAt(x, y) > 0 && drawn.alphaAt(x, y) < 255; }

    ScratchFolder folder;
    Layer drawn;
};

TEST_F(TracedBee, HasTheOpenGLSilhouetteAndSeeThroughWings) {
    // One sample a pixel: each pixel is covered or not, a wing's in proportion to its alpha.
    const Layer one = traced({"--samples", "1"});
    ASSERT_EQ(one.image.width, 170);
    EXPECT_GE(opaqueOverlap(drawn, one), 0.98);
    int wing = 0, wingCovered = 0;
    double wingAlpha = 0;
    for (int y = 0; y < 148; ++y) {
        for (int x = 0; x < 170; ++x) {
            if (!seeThrough(x, y)) continue;
            ++wing;
            wingCovered += one.alphaAt(x, y) > 0;
            wingAlpha += drawn.alphaAt(x, y) / 255.0;
        }
    }
    ASSERT_GT(wing, 200);
    EXPECT_NEAR(static_cast<double>(wingCovered) / wing, wingAlpha / wing, 0.1);

    // More samples give the wings alpha strictly between 0 and 1, as OpenGL blends them.
    const Layer sixteen = traced({"--samples", "16"});
    int partial = 0;
    double tracedAlpha = 0;
    for (int y = 0; y < 148; ++y) {
        for (int x = 0; x < 170; ++x) {
            if (!seeThrough(x, y)) continue;
            partial += sixteen.alphaAt(x, y) > 0 && sixteen.alphaAt(x, y) < 255;
            tracedAlpha += sixteen.alphaAt(x, y) / 255.0;
        }
    }
    EXPECT_GT(partial, wing * 9 / 10);
    EXPECT_NEAR(tracedAlpha / wing, wingAlpha / wing, 0.06);
}

// The stripes, face and eyes are where OpenGL draws them: the local contrast (each pixel's
// brightness less its neighbourhood's mean, which ignores slow shading) of the two pictures
// agree over the body. With the texture's v turned upside down it falls to about 0.3.
TEST_F(TracedBee, TexturesShowWhereOpenGLDrawsThem) {
    const Layer picture = traced({"--samples", "4"});
    ASSERT_EQ(picture.image.width, 170);
    const int r = 3;
    auto solid = [&](int x, int y) {
        for (int j = -r; j <= r; j += r)
            for (int i = -r; i <= r; i += r)
                if (drawn.alphaAt(x + i, y + j) < 255 || picture.alphaAt(x + i, y + j) < 255) return false;
        return true;
    };
    auto contrast = [&](const Layer& layer, int x, int y) {
        double sum = 0;
        for (int j = -r; j <= r; ++j)
            for (int i = -r; i <= r; ++i) sum += layer.luminance(x + i, y + j);
        return layer.luminance(x, y) - sum / ((2 * r + 1) * (2 * r + 1));
    };
    std::vector<double> a, b;
    for (int y = r; y < 148 - r; ++y) {
        for (int x = r; x < 170 - r; ++x) {
            if (!solid(x, y)) continue;
            a.push_back(contrast(drawn, x, y));
            b.push_back(contrast(picture, x, y));
        }
    }
    ASSERT_GT(a.size(), 1500u);
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i] / a.size();
        mb += b[i] / b.size();
    }
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    EXPECT_GT(ab / std::sqrt(aa * bb), 0.7);
}

TEST_F(TracedBee, SameSeedSamePictureOnAnyThreadCountAndTheFilesAspectByDefault) {
    auto trace = [&](const std::string& name, const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"bee.glb", "-o", name, "--samples", "3"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const RunResult run = runTrace(arguments, folder.root());
        EXPECT_EQ(run.status, 0) << run.err;
        return readFile(folder.path(name));
    };
    const std::string one = trace("one.png", {"--threads", "1"});
    EXPECT_EQ(trace("eight.png", {"--threads", "8"}), one);
    EXPECT_NE(trace("seeded.png", {"--threads", "8", "--seed", "7"}), one) << "the seed chooses the noise";
    // The export's camera has the drawing's aspect, 170 x 148, here at 340 wide.
    const Layer picture = readLayer(folder.path("one.png"));
    EXPECT_EQ(picture.image.width, 340);
    EXPECT_EQ(picture.image.height, 296);
}

TEST_F(TracedBee, BadFilesFailWithOneLineNamingTheFileAndWriteNothing) {
    const std::string bee = readFile(folder.path("bee.glb"));
    ASSERT_GT(bee.size(), 1000u);
    writeFile(folder.path("text.glb"), "not a scene at all\n");
    ASSERT_EQ(mkdir(folder.path("folder.glb").c_str(), 0755), 0);
    // Refused at once, never waited on for a writer.
    ASSERT_EQ(mkfifo(folder.path("pipe.glb").c_str(), 0644), 0);
    writeFile(folder.path("cut.glb"), bee.substr(0, bee.size() / 2));
    writeFile(folder.path("header.glb"), bee.substr(0, 30));
    writeFile(folder.path("missing.gltf"),
              R"({"asset":{"version":"2.0"},"images":[{"uri":"nothere.png"}],"textures":[{"source":0}],)"
              R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}]})");
    // An image the file names is refused as the file itself would be, not waited on.
    writeFile(folder.path("pipe-image.gltf"),
              R"({"asset":{"version":"2.0"},"images":[{"uri":"pipe.glb"}],"textures":[{"source":0}],)"
              R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}]})");
    // Textures are PNG, the kind the export writes; another kind is refused by name.
    writeFile(folder.path("tex.gif"), std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
    writeFile(folder.path("gif-image.gltf"),
              R"({"asset":{"version":"2.0"},"images":[{"uri":"tex.gif"}],"textures":[{"source":0}],)"
              R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}]})");
    // A PNG whose header alone asks for 10^10 pixels: refused before anything is made for them.
    {
        const auto be32 = [](uint32_t v) {
            return std::string{char(v >> 24), char(v >> 16 & 255), char(v >> 8 & 255), char(v & 255)};
        };
        const std::string header = "IHDR" + be32(100000) + be32(100000) + std::string("\x08\x06\x00\x00\x00", 5);
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(header.data()), uInt(header.size()));
        const uint32_t idat = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
        writeFile(folder.path("huge.png"), "\x89PNG\r\n\x1a\n" + be32(13) + header + be32(crc) + be32(0) + "IDAT" + be32(idat));
    }
    writeFile(folder.path("huge-image.gltf"),
              R"({"asset":{"version":"2.0"},"images":[{"uri":"huge.png"}],"textures":[{"source":0}],)"
              R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}]})");
    {
        GltfFixture f;
        f.quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, f.material({1, 1, 1, 1}));
        // The last accessor is the quad's indices: its second one names a point it lacks.
        const tinygltf::Accessor& indices = f.model.accessors.back();
        const tinygltf::BufferView& view = f.model.bufferViews[indices.bufferView];
        const uint32_t beyond = 4;
        std::memcpy(&f.model.buffers[0].data[view.byteOffset + 4], &beyond, 4);
        f.save(folder.path("index.glb"));
    }
    struct Case {
        std::string file;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"text.glb", "text.glb: not a glTF file"},
        {"cut.glb", "cut.glb: cut short: " + std::to_string(bee.size() / 2) + " bytes of the " + std::to_string(bee.size()) + " its header gives"},
        {"header.glb", "header.glb: cut short: 30 bytes of the "},
        {"missing.gltf", "nothere.png"},
        {"index.glb", "index.glb: mesh 0 primitive 0: index 4 out of range (4 points)"},
        {"absent.glb", "absent.glb: No such file or directory"},
        {"folder.glb", "folder.glb: Is a directory"},
        {"pipe.glb", "pipe.glb: not a regular file"},
        {"pipe-image.gltf", "image 0 (pipe.glb) is missing or could not be decoded"},
        {"gif-image.gltf", "gif-image.gltf: image 0 (tex.gif): not a PNG image"},
        {"huge-image.gltf", "huge-image.gltf: image 0 (huge.png): 100000x100000 pixels is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult run = runTrace({c.file, "-o", "out.png"}, folder.root());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("armaton-trace: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_FALSE(fileExists(folder.path("out.png")));
    }
}

// A PNG in the buffer is decoded only after the file is read, yet its fault is the one told, as
// it would have ended the read where it came: before a later fault the library finds in the
// file, or one found in the scene's parts.
TEST(GltfCommand, AnUndecodableImageInTheBufferIsToldBeforeLaterFaults) {
    ScratchFolder folder;
    struct Case {
        std::string what;
        bool badImage;
        std::string later;  // "", "sampler" (a texture's sampler out of range) or "texture" (one not a JSON object)
        std::string says;
    };
    const std::vector<Case> cases = {
        {"a bad image", true, "", "image 0: not a PNG image"},
        {"a bad image, then a sampler out of range", true, "sampler", "image 0: not a PNG image"},
        {"a bad image, then a texture the library refuses", true, "texture", "image 0: not a PNG image"},
        {"a sampler out of range", false, "sampler", "texture 0: sampler 7 out of range"},
        {"a texture the library refuses", false, "texture", "`textures' does not contain an JSON object."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GltfFixture f;
        f.quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
               f.material({1, 1, 1, 1}, f.texture(2, 1, {9, 8, 7, 255, 1, 2, 3, 255}, TINYGLTF_TEXTURE_WRAP_REPEAT, true)));
        if (c.badImage) {
            const tinygltf::BufferView& view = f.model.bufferViews[f.model.images[0].bufferView];
            f.model.buffers[0].data[view.byteOffset + 1] = 'X';
        }
        if (c.later == "sampler") f.model.textures[0].sampler = 7;
        // The buffer is a data URI in a .gltf, whose text can be changed.
        const std::string path = f.save(folder.path("scene.gltf"));
        if (c.later == "texture") {
            std::string text = readFile(path);
            const size_t at = text.find('[', text.find("\"textures\""));
            ASSERT_NE(at, std::string::npos);
            writeFile(path, text.insert(at + 1, "5,"));
        }
        GltfScene scene;
        std::string error;
        EXPECT_FALSE(scene.read(path, error));
        EXPECT_EQ(error, path + ": " + c.says);
    }
}

// A turntable's frames, traced from its export by number, each into its own file: every one
// has the silhouette armaton-render drew for that frame, and not another frame's.
TEST(GltfCommand, AnimationFramesHaveArmatonRendersSilhouettes) {
    ScratchFolder folder;
    RunResult run = runRenderer({"--turntable", "8", "--size", "120x104", "--background", "transparent", "-o",
                                 "turn.glb", "-o", "drawn_#.png"},
                                folder.root());
    ASSERT_EQ(run.status, 0) << run.err;
    run = runTrace({"turn.glb", "--frames", "2,5-6", "-o", "traced_##.png", "--size", "120x104", "--background",
                    "transparent"},
                   folder.root());
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> traced;
    for (const std::string& name : folder.entries())
        if (name.rfind("traced_", 0) == 0) traced.push_back(name);
    EXPECT_EQ(traced, (std::vector<std::string>{"traced_02.png", "traced_05.png", "traced_06.png"}));
    for (int frame : {2, 5, 6}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Layer picture = readLayer(folder.path("traced_0" + std::to_string(frame) + ".png"));
        ASSERT_EQ(picture.image.width, 120);
        EXPECT_GE(opaqueOverlap(readLayer(folder.path("drawn_" + std::to_string(frame) + ".png")), picture), 0.98);
        EXPECT_LT(opaqueOverlap(readLayer(folder.path("drawn_" + std::to_string(frame % 8 + 1) + ".png")), picture), 0.8);
    }
    // More than one frame into one name would write each over the last.
    run = runTrace({"turn.glb", "--frames", "1-2", "-o", "both.png"}, folder.root());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("armaton-trace: -o both.png: 2 frames need a run of '#' in the picture's name", 0), 0u)
        << run.err;
}

TEST(GltfCommand, LightLensAndBounceOptionsOutOfRangeAreUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{"--bounces", "-1"}, "--bounces wants a whole number from 0 to 1000, not '-1'"},
        {{"--light-size", "-1"}, "--light-size wants a number from 0 to 90, not '-1'"},
        {{"--light-size=90.5"}, "--light-size wants a number from 0 to 90, not '90.5'"},
        {{"--light-size", "5deg"}, "--light-size wants a number from 0 to 90, not '5deg'"},
        {{"--aperture", "-0.1"}, "--aperture wants a number of 0 or more, not '-0.1'"},
        {{"--focus", "0"}, "--focus wants a number above 0, not '0'"},
        {{"--seed", "x"}, "--seed wants a whole number from 0 to 2147483647, not 'x'"},
        {{"--shutter", "1.5"}, "--shutter wants a number from 0 to 1, not '1.5'"},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::string> arguments{"scene.glb", "-o", "p.png"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult run = runTrace(arguments, folder.root());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "armaton-trace: " + c.reason + "\n" + traceUsageLine() + "\n");
    }
    // A ray file has no such light transport to set.
    const RunResult run = runTrace({"scene.ray", "-o", "p.png", "--bounces", "3"}, folder.root());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("armaton-trace: --bounces applies to glTF scenes (.glb, .gltf) only, not to scene.ray\n", 0),
              0u)
        << run.err;
    EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
