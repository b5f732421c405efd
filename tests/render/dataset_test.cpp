// armaton-render --dataset: the labels held against the glTF export of the same pose read
// back on its own, the masks against the transparent picture's coverage, the COCO file
// against the masks, and random poses against split runs.
#include "gltf/gltf_support.h"
#include "render/render_support.h"
#include "support/scratch_folder.h"
#include "support/started_program.h"

#include "app/armaton_control.h"
#include "bee/bee_controls.h"
#include "files/png_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <cmath>
#include <filesystem>
#include <future>
#include <set>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The picture size of each run here. render() passes it as --size, but the runs that call
// runRender or StartedProgram themselves spell it "64x48", so a change here must be made there too
// or the pixel comparisons stop matching.
constexpr int kWidth = 64, kHeight = 48;

// The values come out in the order of the control rows, so a caller can change one by its index,
// as with controls[MOOD], before writing the pose.
std::vector<double> startingControls() {
    ArmatonControl rows[NUM_CONTROLS];
    fillBeeControls(rows);
    std::vector<double> values;
    for (const ArmatonControl& row : rows) values.push_back(row.value);
    return values;
}

// Parsing runs with exceptions off: broken text gives a discarded value instead of throwing here.
// The check for empty text is not fatal either, so a bad file shows again where its fields are
// used.
json readJson(const std::string& path) {
    const std::string text = readFile(path);
    EXPECT_FALSE(text.empty()) << path;
    return json::parse(text, nullptr, false);
}

// A file that cannot be read is noted as a failure and the test goes on. The values are row by
// row, top row first, at y * width + x, which maskAt and the pixel loops rely on.
GrayImage readGray(const std::string& path) {
    GrayImage image;
    std::string error;
    EXPECT_TRUE(readGrayPNG(path, image, &error)) << path << ": " << error;
    return image;
}

// The program runs in the scratch folder, so relative names such as "d" or "bee.gltf" land there.
// The caller's arguments follow the shared ones. --quiet is among these, so a test that reads the
// note of skipped frames calls runRender itself.
RunResult render(const ScratchFolder& folder, std::vector<std::string> args) {
    std::vector<std::string> all{"--textures", textureFolder(), "--quiet", "--size",
                                 std::to_string(kWidth) + "x" + std::to_string(kHeight)};
    all.insert(all.end(), args.begin(), args.end());
    return runRender(all, folder.root());
}

// A position file of the camera's seven numbers and the controls.
std::string writePose(const ScratchFolder& folder, const std::string& name, const float camera[7],
                      const std::vector<double>& controls) {
    writeFile(folder.path(name), poseText(camera, controls));
    return folder.path(name);
}

// The last column of a world matrix is its translation, that is, where the node's own origin ends
// up in the world.
std::array<double, 3> origin(const Mat4& m) { return {m.at(0, 3), m.at(1, 3), m.at(2, 3)}; }

// Pads to six digits, so 3 with ".png" gives "000003.png". The extension includes its dot.
std::string frameName(long k, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "%06ld%s", k, extension);
    return name;
}

// One view to check: `what` labels failures, the seven camera numbers go to the position file as
// they stand, with the elevation first in radians, and `mood` replaces the MOOD control of the
// starting pose.
struct PoseCase {
    const char* what;
    float camera[7];
    int mood;
};

// The starting camera, a turned and shifted one, and each mood.
const PoseCase kPoses[] = {
    {"starting pose", {0, 3.14159265f, -20, 0, 0, 0, 0}, 0},
    {"turned camera", {0.4f, 1.1f, -17, 0, 0.6f, -0.3f, 0.2f}, 0},
    {"happy", {0, 3.14159265f, -20, 0, 0, 0, 0}, 1},
    {"sad", {-0.3f, 2.5f, -22, 0, 0, 0, 0}, 2},
    {"surprise", {0.2f, 4.0f, -19, 0, 0, 0, 0}, 3},
    {"close, the legs out of the picture", {0, 3.14159265f, -10, 0, 3, 1, 0}, 0},
};

// Each pose is rendered twice from one position file, once as a dataset and once as glTF. The
// expected labels are then worked out from the glTF nodes and camera alone, so the dataset's own
// arithmetic is not used to check itself.
TEST(Dataset, KeypointsAndCameraAgreeWithTheGltfExport) {
    for (const PoseCase& pose : kPoses) {
        SCOPED_TRACE(pose.what);
        ScratchFolder folder;
        std::vector<double> controls = startingControls();
        controls[MOOD] = pose.mood;
        const std::string pos = writePose(folder, "p.pos", pose.camera, controls);
        // A single pose is written as frame 1, hence the 000001 read below.
        RunResult run = render(folder, {"--pose", pos, "--dataset", "d"});
        ASSERT_EQ(run.status, 0) << run.err;
        run = render(folder, {"--pose", pos, "-o", "bee.gltf"});
        ASSERT_EQ(run.status, 0) << run.err;

        const tinygltf::Model model = readGltf(folder.path("bee.gltf"));
        const json frame = readJson(folder.path("d/frames/000001.json"));
        const json& names = frame["keypoint_names"];
        // Today's rig: 15 joints (the knees at their legs' origins count as the legs) and
        // 6 ends.
        ASSERT_EQ(names.size(), 21u);
        ASSERT_EQ(frame["keypoints"].size(), 21u);

        // The joints in the export's node order, none at its parent joint's origin; then the
        // knobs and the feet.
        int previous = -1;
        // `previous` holds the node index of the last joint and starts below any valid index. Each
        // of the first 15 names must have a higher node than the one before; the six ends take no
        // part in that order.
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string name = names[i];
            const int node = nodeNamed(model, name);
            ASSERT_GE(node, 0) << name;
            // rfind with position 0 is a test for a prefix, while "_knob" may stand anywhere in
            // the name.
            const bool end = name.rfind("foot_", 0) == 0 || name.find("_knob") != std::string::npos;
            EXPECT_EQ(end, i >= 15) << name;
            if (!end) {
                EXPECT_GT(node, previous) << name;
                previous = node;
                // tinygltf marks a node without a mesh by a negative index, so this holds the name
                // to the joint node and not to a drawn part below it.
                EXPECT_LT(model.nodes[node].mesh, 0) << name << " is a joint, not a part";
            }
        }
        // The nodes must first be found in the export, so that a count of zero means the knees
        // were left out of the keypoints and not that they go by another name.
        for (const char* knee : {"leg_back_right_knee", "leg_front_left_knee"}) {
            ASSERT_GE(nodeNamed(model, knee), 0);
            EXPECT_EQ(std::count(names.begin(), names.end(), knee), 0) << knee;
        }

        // World positions, and pixels through the export's camera.
        const int cameraNode = nodeNamed(model, "camera");
        ASSERT_GE(cameraNode, 0);
        ASSERT_EQ(model.nodes[cameraNode].camera, 0);
        const Mat4 cameraWorld = worldOf(model, cameraNode);
        const double yfov = model.cameras[0].perspective.yfov;
        // The focal length in pixels: half the picture's height over the tangent of half the
        // vertical field. A field of 60 degrees would give 24 / 0.577 = 41.6. Pixels are square,
        // so the same f serves x and y.
        const double f = kHeight / 2.0 / std::tan(yfov / 2.0);
        // World to the export's camera (x right, y up, looking down -z): the rigid inverse.
        auto toEye = [&](const std::array<double, 3>& p) {
            std::array<double, 3> eye{};
            // The indices are swapped, at(c, r), to multiply by the transpose, which undoes a
            // rotation. This holds as long as the camera's node carries no scale. The camera's
            // position is taken off first.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) eye[r] += cameraWorld.at(c, r) * (p[c] - cameraWorld.at(c, 3));
            return eye;
        };
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string name = names[i];
            const std::array<double, 3> expected = origin(worldOf(model, nodeNamed(model, name)));
            const json& world = frame["keypoints_3d"][i];
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(world[c].get<double>(), expected[c], 1e-4) << name;
            const std::array<double, 3> eye = toEye(expected);
            // In front of this camera z is negative, so -eye[2] is the positive distance to divide
            // by. With f = 41.6, a point at (1, 1, -20) lands at x = 32 + 2.08 = 34.08 and, as
            // rows count downwards, y = 24 - 2.08 = 21.92.
            const double x = kWidth / 2.0 + f * eye[0] / -eye[2];
            const double y = kHeight / 2.0 - f * eye[1] / -eye[2];
            const json& point = frame["keypoints"][i];
            // The test of z keeps out points behind the camera, whose division would mirror them
            // into the picture. The far edges are open: x = 63.9 is inside, x = 64 is not.
            const bool inside = eye[2] < 0 && x >= 0 && y >= 0 && x < kWidth && y < kHeight;
            // The third number is 0 for a point out of the picture, 1 for one covered and 2 for
            // one seen. Both 1 and 2 count as inside here; which of them it is depends on the
            // other parts and is checked in the tests below.
            EXPECT_EQ(point[2].get<int>() > 0, inside) << name;
            if (inside) {
                EXPECT_NEAR(point[0].get<double>(), x, 0.5) << name;
                EXPECT_NEAR(point[1].get<double>(), y, 0.5) << name;
            } else {
                EXPECT_EQ(point, json({0, 0, 0})) << name;
            }
        }

        // K, R, t: the same camera in OpenCV's axes (y and z turned over).
        const json& camera = frame["camera"];
        EXPECT_NEAR(camera["yfov"].get<double>(), yfov, 1e-9);
        // The pinhole matrix with no skew and the principal point at the picture's centre, (32,
        // 24).
        const json K = {{f, 0, kWidth / 2.0}, {0, f, kHeight / 2.0}, {0, 0, 1}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(camera["K"][r][c].get<double>(), K[r][c].get<double>(), 1e-6);
        // The glTF camera has y up and looks down -z, OpenCV's has y down and looks along +z; x is
        // shared. Row r of R is therefore the camera's axis r in the world, times flip[r].
        const double flip[3] = {1, -1, -1};
        for (int r = 0; r < 3; ++r) {
            double t = 0;
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(camera["R"][r][c].get<double>(), flip[r] * cameraWorld.at(c, r), 1e-4);
                // Sums up t = -R * C, where C is the camera's position in the world, so that R * p
                // + t is zero at the camera itself.
                t -= flip[r] * cameraWorld.at(c, r) * cameraWorld.at(c, 3);
            }
            EXPECT_NEAR(camera["t"][r].get<double>(), t, 1e-4);
        }
        // As a position file keeps them: a negative elevation wrapped once.
        const double elevation = pose.camera[0] < 0 ? pose.camera[0] + 2 * M_PI : pose.camera[0];
        EXPECT_NEAR(camera["settings"][0].get<double>(), elevation, 1e-5);
        for (int c = 1; c < 7; ++c) EXPECT_NEAR(camera["settings"][c].get<double>(), pose.camera[c], 1e-5);

        // The skeleton links each point to the nearest keypoint above it in the export's tree.
        std::set<std::pair<int, int>> links;
        // Sets are compared, so the order of the links in the file does not matter, but the order
        // within a pair does: the upper point comes first.
        for (const json& pair : frame["skeleton"]) links.insert({pair[0].get<int>(), pair[1].get<int>()});
        std::set<std::pair<int, int>> expectedLinks;
        for (size_t i = 0; i < names.size(); ++i) {
            int up = parentOf(model, nodeNamed(model, names[i]));
            // Climbs past nodes that are not keypoints, such as the knees left out above, so a
            // point below one of them is linked to the next keypoint up. parentOf gives a negative
            // index at the top of the tree, which ends the climb.
            while (up >= 0 && std::find(names.begin(), names.end(), model.nodes[up].name) == names.end())
                up = parentOf(model, up);
            // A keypoint with no keypoint above it begins the skeleton and has no link of its own.
            if (up < 0) continue;
            const auto parent = std::find(names.begin(), names.end(), model.nodes[up].name) - names.begin();
            // COCO numbers the keypoints of a skeleton from 1, while the positions in `names`
            // count from 0.
            expectedLinks.insert({static_cast<int>(parent) + 1, static_cast<int>(i) + 1});
        }
        EXPECT_EQ(links, expectedLinks);
        // 21 points with one at the top leave 20 links, one for each of the others.
        EXPECT_EQ(links.size(), 20u);
    }
}

// A name that is not in the list is a failure by itself; the -1 then returned matches no pixel, so
// the caller's comparison fails as well instead of passing by chance.
int partId(const json& parts, const std::string& name) {
    for (const json& part : parts)
        if (part["name"] == name) return part["id"];
    ADD_FAILURE() << "no part " << name;
    return -1;
}

// Cuts the point's position down to the pixel that holds it: (10.7, 5.2) reads index 5 * 64 + 10 =
// 330. It serves depth pictures as well as masks. The point must be in the picture, since the (0,
// 0, 0) of one outside would read the top left pixel.
int maskAt(const GrayImage& mask, const json& point) {
    return mask.values[static_cast<size_t>(point[1].get<double>()) * mask.width +
                       static_cast<size_t>(point[0].get<double>())];
}

// Two views of the starting pose give the two ways a keypoint can be hidden: behind another part,
// where it keeps its position with a 1, and past the picture's edge, where all three numbers are
// 0.
TEST(Dataset, AJointUnderAWingIsCoveredAndOneOutOfThePictureIsNotThere) {
    ScratchFolder folder;
    // Seen from above and behind, the right wing lies over the body's joint.
    const float above[7] = {1.0f, 2.5f, -20, 0, 0, 0, 0};
    const std::string pos = writePose(folder, "p.pos", above, startingControls());
    const float close[7] = {0, 3.14159265f, -10, 0, 3, 1, 0};
    const std::string closePos = writePose(folder, "close.pos", close, startingControls());
    RunResult run = render(folder, {"--pose", pos, "--dataset", "d"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = render(folder, {"--pose", closePos, "--dataset", "close"});
    ASSERT_EQ(run.status, 0) << run.err;

    const json frame = readJson(folder.path("d/frames/000001.json"));
    const json parts = readJson(folder.path("d/parts.json"));
    const GrayImage mask = readGray(folder.path("d/masks/000001.png"));
    const json& body = frame["keypoints"][0];
    ASSERT_EQ(frame["keypoint_names"][0], "body");
    // Covered but in the picture. The mask at the same pixel has to name the part that covers it,
    // which ties the keypoint's flag to what was really drawn there.
    EXPECT_EQ(body[2], 1);
    EXPECT_EQ(maskAt(mask, body), partId(parts, "wing_right_membrane"));
    // The head's own part shows at its point: seen.
    for (size_t i = 0; i < frame["keypoints"].size(); ++i) {
        const json& point = frame["keypoints"][i];
        if (frame["keypoint_names"][i] == "antenna_left_knob") {
            EXPECT_EQ(point[2], 2);
            EXPECT_EQ(maskAt(mask, point), partId(parts, "antenna_left_knob"));
        }
    }

    const json near = readJson(folder.path("close/frames/000001.json"));
    int outside = 0;
    for (size_t i = 0; i < near["keypoints"].size(); ++i) {
        const std::string name = near["keypoint_names"][i];
        const json& point = near["keypoints"][i];
        if (name.rfind("foot_", 0) == 0) {
            EXPECT_EQ(point, json({0, 0, 0})) << name;
        }
        // Counts every point that is not there, feet or not, by adding the comparison's 0 or 1.
        outside += point[2] == 0;
    }
    EXPECT_GE(outside, 4);
}

// Masks from a draw of their own: the picture's coverage, with or without smoothing.
TEST(Dataset, MasksCoverWhatThePictureCoversAndDepthIsZeroExactlyOffTheBee) {
    ScratchFolder folder;
    // Both runs share the seed, so frame k has the same pose and camera in each, and their masks
    // can be compared pixel by pixel. They differ in background and smoothing alone.
    const std::vector<std::string> random{"--random-poses", "3", "--random-camera", "--seed", "7"};
    std::vector<std::string> plain = random, smooth = random;
    // The transparent background gives the picture an alpha channel, the measure of coverage that
    // the mask and the depth are held against.
    plain.insert(plain.end(), {"--background", "transparent", "--dataset", "plain"});
    smooth.insert(smooth.end(), {"--samples", "4", "--dataset", "smooth"});
    RunResult run = render(folder, plain);
    ASSERT_EQ(run.status, 0) << run.err;
    run = render(folder, smooth);
    ASSERT_EQ(run.status, 0) << run.err;
    // A set drops repeated ids, so a set as large as the list means no two parts share one. The
    // mask's values are later looked up in it.
    std::set<int> ids;
    for (const json& part : readJson(folder.path("plain/parts.json"))) ids.insert(part["id"].get<int>());
    EXPECT_EQ(ids.size(), readJson(folder.path("plain/parts.json")).size()) << "ids are unique";

    for (long k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const std::string name = frameName(k, ".png");
        PngImage picture;
        std::vector<unsigned char> alpha;
        ASSERT_TRUE(readPNG(folder.path("plain/images/" + name), picture, alpha));
        ASSERT_EQ(alpha.size(), static_cast<size_t>(kWidth * kHeight));
        const GrayImage mask = readGray(folder.path("plain/masks/" + name));
        const GrayImage depth = readGray(folder.path("plain/depth/" + name));
        // Part ids take one byte a pixel; depth needs the finer steps of 16 bits.
        ASSERT_EQ(mask.bits, 8);
        ASSERT_EQ(depth.bits, 16);
        ASSERT_EQ(mask.values.size(), alpha.size());
        ASSERT_EQ(depth.values.size(), alpha.size());
        long covered = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Mask and depth start with the top row. Their row 0 is therefore compared with
                // row 47 of the alpha, which is counted from the bottom.
                const size_t i = static_cast<size_t>(y) * kWidth + x;
                // The PNG reader gives the alpha bottom row first.
                const bool drawn = alpha[static_cast<size_t>(kHeight - 1 - y) * kWidth + x] > 0;
                // The three agree on each pixel: id 0, depth 0 and alpha 0 all mean background. No
                // part may have the id 0 and no surface the depth 0, or it would be lost in the
                // background.
                EXPECT_EQ(mask.values[i] != 0, drawn) << x << "," << y;
                EXPECT_EQ(depth.values[i] != 0, mask.values[i] != 0) << x << "," << y;
                if (mask.values[i] != 0) {
                    EXPECT_EQ(ids.count(mask.values[i]), 1u) << mask.values[i];
                }
                covered += drawn;
            }
        }
        // A picture with nothing in it would pass every comparison above, so the bee must fill
        // more than 50 of the 3072 pixels.
        EXPECT_GT(covered, 50);
        // Smoothing mixes colours at the edges, but ids cannot be mixed: the average of two would
        // name some third part. The masks must be the same with 4 samples as without.
        EXPECT_EQ(readGray(folder.path("smooth/masks/" + name)).values, mask.values);

        // A point seen lies behind the surface the depth shows there; a knob or a foot whose
        // own sphere shows there (at most 0.6 from its centre) lies just behind.
        const json frame = readJson(folder.path("plain/frames/" + frameName(k, ".json")));
        const json parts = readJson(folder.path("plain/parts.json"));
        // The size of one depth step in world units. At the largest step allowed, 0.001, a 16-bit
        // value reaches 65.535 units, and a stored 20000 means a depth of 20.
        const double scale = frame["depth_scale"];
        EXPECT_GT(scale, 0);
        EXPECT_LE(scale, 0.001);
        int ends = 0;
        for (size_t p = 0; p < frame["keypoints"].size(); ++p) {
            const json& point = frame["keypoints"][p];
            // With a covered point the surface at its pixel belongs to something in front of it,
            // at a distance that says nothing about the point.
            if (point[2] != 2) continue;
            const std::string name = frame["keypoint_names"][p];
            // The point's depth along the view: the third row of R times its world position, plus
            // the third number of t. This is the same measure the depth picture holds once scaled.
            double z = frame["camera"]["t"][2];
            for (int c = 0; c < 3; ++c)
                z += frame["camera"]["R"][2][c].get<double>() * frame["keypoints_3d"][p][c].get<double>();
            const double surface = maskAt(depth, point) * scale;
            // A pixel's centre is up to half a pixel (0.11 here) beside the point, so a
            // surface through the point (a wing's hinge) may show a little behind it.
            EXPECT_LE(surface, z + 0.3) << name;
            const bool ownSphere = name.rfind("foot_", 0) == 0 || name.find("_knob") != std::string::npos;
            // A seen point's pixel may still show a neighbouring part, so the closer bound applies
            // just where the mask names the end itself. The 0.61 is the largest radius, 0.6, with
            // 0.01 to spare.
            if (ownSphere && maskAt(mask, point) == partId(parts, name)) {
                EXPECT_GE(surface, z - 0.61) << name;
                ++ends;
            }
        }
        // Makes sure the closer bound was really tried in this frame and not skipped for every
        // point.
        EXPECT_GT(ends, 0);
    }
}

// COCO's uncompressed RLE read as its users read it: alternate runs of 0 and 1, columns first.
std::vector<std::uint16_t> decodeRunLengths(const json& segmentation) {
    // COCO gives the size as height first, then width.
    const int height = segmentation["size"][0], width = segmentation["size"][1];
    std::vector<std::uint16_t> mask(static_cast<size_t>(width) * height, 0);
    // `at` counts down each column in turn, so its row is at % height and its column at / height.
    // With a height of 48, at = 100 is row 4 of column 2, stored at 4 * 64 + 2 = 258 in the row
    // order of the masks.
    long at = 0;
    // The first run counts background, so a mask whose top left pixel is set has to begin with a
    // run of 0.
    bool on = false;
    for (const json& run : segmentation["counts"]) {
        for (long n = 0; n < run.get<long>(); ++n, ++at)
            if (on) mask[static_cast<size_t>(at % height) * width + static_cast<size_t>(at / height)] = 1;
        on = !on;
    }
    // The runs have to fill the picture exactly; a sum that falls short would otherwise pass as
    // background at the end.
    EXPECT_EQ(at, static_cast<long>(width) * height);
    return mask;
}

TEST(Dataset, AnnotationsCoverEveryFrameFileOfSplitRunsAndDecodeToTheMasks) {
    ScratchFolder folder;
    // The later frames are drawn first. The second run must therefore annotate frames it did not
    // draw, and the list has to follow the frame numbers and not the order of drawing.
    for (const char* frames : {"3-4", "1-2"}) {
        const RunResult run = render(folder, {"--random-poses", "4", "--frames", frames, "--dataset", "d"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const json coco = readJson(folder.path("d/annotations.json"));
    ASSERT_EQ(coco["images"].size(), 4u);
    ASSERT_EQ(coco["annotations"].size(), 4u);
    ASSERT_EQ(coco["categories"].size(), 1u);
    const json& bee = coco["categories"][0];
    EXPECT_EQ(bee["id"], 1);
    EXPECT_EQ(bee["name"], "bee");
    EXPECT_EQ(bee["supercategory"], "insect");
    for (long k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        const json& image = coco["images"][k - 1];
        const json& note = coco["annotations"][k - 1];
        EXPECT_EQ(image["id"], k);
        EXPECT_EQ(image["file_name"], "images/" + frameName(k, ".png"));
        EXPECT_EQ(image["width"], kWidth);
        EXPECT_EQ(image["height"], kHeight);
        EXPECT_EQ(note["image_id"], k);
        EXPECT_EQ(note["category_id"], 1);
        EXPECT_EQ(note["iscrowd"], 0);
        const json frame = readJson(folder.path("d/frames/" + frameName(k, ".json")));
        EXPECT_EQ(bee["keypoints"], frame["keypoint_names"]);
        EXPECT_EQ(bee["skeleton"], frame["skeleton"]);
        json flat = json::array();
        int visible = 0;
        for (const json& point : frame["keypoints"]) {
            // COCO keeps the points as one flat list x, y, flag, x, y, flag, so 21 points become
            // 63 numbers.
            for (const json& n : point) flat.push_back(n);
            // Covered points count too: COCO's num_keypoints is the number of points with a flag
            // above 0.
            visible += point[2] > 0;
        }
        EXPECT_EQ(note["keypoints"], flat);
        EXPECT_EQ(note["num_keypoints"], visible);

        const GrayImage mask = readGray(folder.path("d/masks/" + frameName(k, ".png")));
        const std::vector<std::uint16_t> decoded = decodeRunLengths(note["segmentation"]);
        ASSERT_EQ(note["segmentation"]["size"], json({kHeight, kWidth}));
        // The limits start inside out, so the first covered pixel sets all four. They make a real
        // box only if some pixel is covered, which the check of the area ensures.
        int left = kWidth, top = kHeight, right = -1, bottom = -1;
        long area = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = static_cast<size_t>(y) * kWidth + x;
                EXPECT_EQ(decoded[i], mask.values[i] != 0 ? 1 : 0) << x << "," << y;
                if (mask.values[i] == 0) continue;
                ++area;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        EXPECT_GT(area, 0);
        EXPECT_EQ(note["area"], area);
        // The box is left, top, width, height. Both edge pixels belong to it, hence the + 1:
        // columns 10 to 20 are 11 wide.
        EXPECT_EQ(note["bbox"], json({left, top, right - left + 1, bottom - top + 1}));
    }

    // --merge makes the same file again from the frame files alone.
    const std::string before = readFile(folder.path("d/annotations.json"));
    // The old file goes first, so that what is read back can only have come from --merge. That run
    // is given no textures and no poses.
    fs::remove(folder.path("d/annotations.json"));
    const RunResult merged = runRender({"--dataset", "d", "--merge"}, folder.root());
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(readFile(folder.path("d/annotations.json")), before);
}

// The kind is both the folder's name and the choice of extension: "frames" holds JSON, the other
// kinds PNG. The text is the file's raw bytes, so comparing two of them is exact.
std::string datasetFile(const ScratchFolder& folder, const std::string& dir, const char* kind, long k) {
    return readFile(folder.path(dir + "/" + kind + "/" + frameName(k, std::string(kind) == "frames" ? ".json" : ".png")));
}

TEST(Dataset, RandomPosesAreWithinTheSlidersAndSplitRunsGiveTheSameFiles) {
    ScratchFolder folder;
    const std::vector<std::string> common{"--random-poses", "6", "--random-camera"};
    auto run = [&](std::vector<std::string> extra) {
        // With no --seed in the shared arguments, the whole run and both halves use the default
        // one; "other" adds its own.
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult result = render(folder, args);
        EXPECT_EQ(result.status, 0) << result.err;
    };
    run({"--dataset", "whole"});
    // The second half is drawn before the first and into the same folder. The files can match the
    // whole run's only if a frame's pose follows from the seed and its number, and not from the
    // frames drawn before it.
    run({"--frames", "4-6", "--dataset", "split"});
    run({"--frames", "1-3", "--dataset", "split"});
    run({"--seed", "2", "--frames", "1", "--dataset", "other"});

    ArmatonControl rows[NUM_CONTROLS];
    fillBeeControls(rows);
    std::set<double> moods;
    for (long k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        for (const char* kind : {"images", "masks", "depth", "frames"}) {
            const std::string whole = datasetFile(folder, "whole", kind, k);
            EXPECT_FALSE(whole.empty()) << kind;
            EXPECT_EQ(datasetFile(folder, "split", kind, k), whole) << kind;
        }
        const json frame = readJson(folder.path("whole/frames/" + frameName(k, ".json")));
        ASSERT_EQ(frame["pose"].size(), static_cast<size_t>(NUM_CONTROLS));
        for (int c = 0; c < NUM_CONTROLS; ++c) {
            // The pose lists its values in the order of the control rows, so one index serves
            // both.
            const double value = frame["pose"][c];
            EXPECT_GE(value, rows[c].minimum) << rows[c].name;
            EXPECT_LE(value, rows[c].maximum) << rows[c].name;
        }
        const double mood = frame["pose"][MOOD];
        // A mood is a choice and not an amount, so it has to be a whole number.
        EXPECT_EQ(mood, std::floor(mood));
        moods.insert(mood);
        const json& camera = frame["camera"]["settings"];
        // A negative elevation is kept wrapped, as the camera wraps it.
        const double elevation = camera[0].get<double>() > M_PI ? camera[0].get<double>() - 2 * M_PI : camera[0].get<double>();
        EXPECT_GE(elevation, -0.5);
        EXPECT_LE(elevation, 0.5);
        EXPECT_GE(camera[1].get<double>(), 0);
        EXPECT_LE(camera[1].get<double>(), 2 * M_PI);
        EXPECT_GE(camera[2].get<double>(), -25);
        EXPECT_LE(camera[2].get<double>(), -15);
        EXPECT_EQ(camera[3], 0);
        for (int c = 4; c < 7; ++c) EXPECT_EQ(camera[c], 0);
    }
    // Random poses must vary the mood too; a single value in all six frames would mean it is not
    // drawn at random.
    EXPECT_GT(moods.size(), 1u);
    EXPECT_NE(datasetFile(folder, "other", "frames", 1), datasetFile(folder, "whole", "frames", 1));
    EXPECT_NE(datasetFile(folder, "other", "images", 1), datasetFile(folder, "whole", "images", 1));
}

// The ids and depth come from the picture's own draw, through the stencil; a GL with no
// stencil draws them apart. Both give the very same files, and the pictures are those of a
// run of pictures alone.
TEST(Dataset, IdsFromThePicturesOwnDrawAreThoseOfADrawApart) {
    // One way of drawing to compare. `frames` has to equal the number given to --random-poses in
    // `args`, as it sets how many frames are read back.
    struct Route {
        const char* what;
        std::vector<std::string> args;
        long frames;
    };
    const Route routes[] = {
        {"opaque (a pbuffer)", {"--random-poses", "5", "--random-camera", "--seed", "11"}, 5},
        {"transparent (a framebuffer object)",
         {"--random-poses", "3", "--random-camera", "--seed", "12", "--background", "transparent"},
         3},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        ScratchFolder folder;
        // Calls runRender directly, since render() has no place for environment variables. The
        // ASSERT leaves just this lambda, so after a failed run the test goes on and the file
        // comparisons fail as well.
        auto run = [&](std::vector<std::string> output, const std::vector<std::string>& environment) {
            std::vector<std::string> args{"--textures", textureFolder(), "--quiet", "--size", "64x48"};
            args.insert(args.end(), route.args.begin(), route.args.end());
            args.insert(args.end(), output.begin(), output.end());
            const RunResult result = runRender(args, folder.root(), environment);
            ASSERT_EQ(result.status, 0) << result.err;
        };
        run({"--dataset", "stencil"}, {});
        run({"--dataset", "apart"}, {"ARMATON_TEST_NO_STENCIL=1"});
        // The run of # becomes the frame number with as many digits, so frame 1 is
        // alone_000001.png, which the last comparison reads.
        run({"-o", "alone_######.png"}, {});
        for (long k = 1; k <= route.frames; ++k) {
            SCOPED_TRACE(k);
            for (const char* kind : {"images", "masks", "depth", "frames"}) {
                const std::string stencil = datasetFile(folder, "stencil", kind, k);
                EXPECT_FALSE(stencil.empty()) << kind;
                // Compared inside EXPECT_TRUE so that a failure prints the kind of file and not
                // the bytes of two pictures.
                EXPECT_TRUE(stencil == datasetFile(folder, "apart", kind, k)) << kind << " differ";
            }
            EXPECT_TRUE(datasetFile(folder, "stencil", "images", k) == readFile(folder.path("alone_" + frameName(k, ".png"))))
                << "the picture differs from the picture drawn alone";
        }
        EXPECT_EQ(readFile(folder.path("stencil/annotations.json")), readFile(folder.path("apart/annotations.json")));
    }
}

// Two jobs with --claim share one folder: a frame whose files are all whole is done, one
// missing a file is drawn again, every other is drawn by one job alone, and each ends with
// the files of one serial run and nothing else.
TEST(Dataset, ClaimingJobsShareAFolderAndDrawEachFrameOnce) {
    constexpr long kFrames = 12;
    ScratchFolder folder;
    ASSERT_EQ(render(folder, {"--random-poses", std::to_string(kFrames), "--dataset", "serial"}).status, 0);
    // An earlier run leaves frames 1 to 3 in the shared folder, and taking the depth of 3 away
    // makes it incomplete. The jobs then find two whole frames, one to draw again and nine not
    // begun.
    ASSERT_EQ(render(folder, {"--random-poses", std::to_string(kFrames), "--frames", "1-3", "--dataset", "d"}).status,
              0);
    fs::remove(folder.path("d/depth/" + frameName(3, ".png")));
    std::vector<std::future<RunResult>> jobs;
    for (int job = 0; job < 2; ++job) {
        // std::launch::async starts both programs at once; a deferred call would run them one
        // after the other at get(). The lambda refers to `folder`, which outlives the jobs: such a
        // future waits for its thread when destroyed, and `jobs` is destroyed first.
        jobs.push_back(std::async(std::launch::async, [&] {
            // Without --quiet, for the note of what each skipped.
            return runRender({"--textures", textureFolder(), "--size", "64x48", "--random-poses",
                              std::to_string(kFrames), "--claim", "--dataset", "d"},
                             folder.root());
        }));
    }
    long drawn = 0;
    for (std::future<RunResult>& job : jobs) {
        const RunResult run = job.get();
        ASSERT_EQ(run.status, 0) << run.err;
        // Both stay 0 for a job that printed nothing, which means it skipped no frame.
        long done = 0, taken = 0;
        if (!run.err.empty()) {
            // "skipped 1 frame already written" or "skipped 2 frames ...", then the claims.
            std::string note = run.err;
            // Puts the singular note in the plural, so one format reads both: the "s" goes in six
            // characters on, right after " frame".
            const size_t singular = note.find(" frame already");
            if (singular != std::string::npos) note.insert(singular + 6, "s");
            int length = 0;
            // %n stores how many characters were read and is not counted in the result, so 2 means
            // both numbers were found. A length equal to the whole note shows that nothing else
            // was printed.
            ASSERT_EQ(std::sscanf(note.c_str(), "armaton-render: skipped %ld frames already written, %ld claimed by "
                                                "other jobs\n%n",
                                  &done, &taken, &length),
                      2)
                << run.err;
            EXPECT_EQ(static_cast<size_t>(length), note.size()) << run.err;
        }
        // What a job neither found done nor left to the other, it drew. If one skips 2 and leaves
        // 4, it drew 6; the other may skip 2 and leave 6, drawing 4. Together they make 10, and a
        // frame drawn twice would raise the sum.
        drawn += kFrames - done - taken;
    }
    EXPECT_EQ(drawn, kFrames - 2) << "frames 1 and 2 were whole; 3 lacked its depth";
    for (const char* kind : {"images", "masks", "depth", "frames"}) {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path(std::string("d/") + kind)))
            names.insert(entry.path().filename().string());
        // The exact set of names is compared, so one file too many fails just as a missing one
        // does.
        std::set<std::string> expected;
        for (long k = 1; k <= kFrames; ++k) expected.insert(frameName(k, std::string(kind) == "frames" ? ".json" : ".png"));
        EXPECT_EQ(names, expected) << kind << ": a marker or a temporary is left, or a frame is missing";
        for (long k = 1; k <= kFrames; ++k)
            EXPECT_TRUE(datasetFile(folder, "d", kind, k) == datasetFile(folder, "serial", kind, k)) << kind << " " << k;
    }
    // The job that ended last wrote the annotations of both.
    EXPECT_EQ(readFile(folder.path("d/annotations.json")), readFile(folder.path("serial/annotations.json")));
}

// Arguments that make no sense end with status 2 before anything is written; a failure met in
// running, here a plain file in the dataset folder's place, ends with status 1.
TEST(Dataset, UsageErrorsAndAFileForTheFolder) {
    ScratchFolder folder;
    const struct {
        std::vector<std::string> args;
        const char* says;
    } usage[] = {
        {{"--random-poses", "0", "--dataset", "d"}, "--random-poses"},
        {{"--random-poses", "3", "--animate", "--dataset", "d"}, "give one of them"},
        {{"--random-poses", "3", "--turntable", "3", "--dataset", "d"}, "give one of them"},
        {{"--random-poses", "3", "--seed", "1.5", "--dataset", "d"}, "--seed"},
        {{"--random-poses", "3", "--seed", "x", "--dataset", "d"}, "--seed"},
        {{"--random-poses", "3", "--frames", "2-4", "--dataset", "d"}, "beyond"},
        {{"--seed", "3", "--dataset", "d"}, "--random-poses"},
        {{"--random-camera", "--dataset", "d"}, "--random-poses"},
        {{"--dataset", "d", "-o", "bee.mp4"}, "bee.mp4"},
        {{"--dataset", "d", "-o", "bee.glb"}, "bee.glb"},
        {{"--merge"}, "--dataset"},
        {{"--dataset", "d", "--merge", "--random-poses", "2"}, "--merge"},
    };
    for (const auto& c : usage) {
        const RunResult run = render(folder, c.args);
        EXPECT_EQ(run.status, 2) << c.args.back() << ": " << run.err;
        // The message has to name the option or file at fault, or the conflict, so that the user
        // can tell what to change.
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // No refused run may have made the folder "d", so the scratch folder is still empty after all
    // of them.
    EXPECT_TRUE(folder.entries().empty());

    writeFile(folder.path("file"), "x");
    const RunResult run = render(folder, {"--dataset", "file"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not a folder"), std::string::npos) << run.err;
    // The file that stood in the way must keep its contents.
    EXPECT_EQ(readFile(folder.path("file")), "x");
}

TEST(Dataset, SkipExistingRedrawsOnlyTheFramesMissingOrBreakingOneOfTheirFiles) {
    ScratchFolder folder;
    const std::vector<std::string> args{"--random-poses", "3", "--dataset", "d"};
    RunResult run = render(folder, args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Kept before the damage, to show that a redrawn frame comes out byte for byte as it was.
    const std::string mask = datasetFile(folder, "d", "masks", 2);
    const std::string image = datasetFile(folder, "d", "images", 2);
    fs::remove(folder.path("d/masks/" + frameName(2, ".png")));
    // A frame file cut short is no frame file: its frame is drawn again.
    const std::string frameThree = datasetFile(folder, "d", "frames", 3);
    writeFile(folder.path("d/frames/" + frameName(3, ".json")), frameThree.substr(0, frameThree.size() / 2));
    // Without --quiet, for the note of the frames skipped.
    run = runRender({"--textures", textureFolder(), "--size", "64x48", "--random-poses", "3", "--dataset", "d",
                     "--skip-existing"},
                    folder.root());
    ASSERT_EQ(run.status, 0) << run.err;
    // Frame 1 is the one skipped. Frame 2 merely lacks its mask, so the count of broken files is
    // 1, for the frame file of 3 that was cut in half.
    EXPECT_NE(run.err.find("skipped 1 frame already written, drew 1 broken file again"), std::string::npos)
        << run.err;
    EXPECT_EQ(datasetFile(folder, "d", "masks", 2), mask);
    EXPECT_EQ(datasetFile(folder, "d", "frames", 3), frameThree);
    EXPECT_EQ(datasetFile(folder, "d", "images", 2), image);
    // The annotations take in the skipped frame along with the two drawn again.
    EXPECT_EQ(readJson(folder.path("d/annotations.json"))["images"].size(), 3u);
}

// Stopped by a signal, a run leaves each frame it began with all four files whole and
// annotations of them; a resumed run completes the rest as one run would have.
TEST(Dataset, AnInterruptLeavesWholeFramesThatAResumeCompletes) {
    ScratchFolder folder;
    RunResult run = render(folder, {"--random-poses", "10", "--dataset", "serial"});
    ASSERT_EQ(run.status, 0) << run.err;
    {
        RunSetting setting;
        setting.folder = folder.root();
        setting.withoutDisplay = true;
        // So many frames that the run is still busy when the signal comes.
        StartedProgram program({renderProgram(), "--textures", textureFolder(), "--size", "64x48", "--quiet",
                                "--random-poses", "100000", "--dataset", "d"},
                               setting);
        // Before its handler is set, SIGTERM would end the program at once with no chance to
        // finish a frame, so the signal has to wait for it.
        ASSERT_TRUE(program.waitForHandler(SIGTERM));
        // Once the frame file of 3 is there, the run has something to leave behind, which the
        // count of at least three below relies on.
        ASSERT_TRUE(waitForFile(folder.path("d/frames/" + frameName(3, ".json")), program));
        program.send(SIGTERM);
        run = program.wait();
        // The shell's convention for an end by signal: 128 + 15 = 143.
        ASSERT_EQ(run.status, 128 + SIGTERM) << run.err;
    }
    std::vector<std::set<std::string>> names;
    for (const char* kind : {"images", "masks", "depth", "frames"}) {
        std::set<std::string> stems;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path(std::string("d/") + kind))) {
            const std::string name = entry.path().filename().string();
            // The first character that is not a digit must be the seventh, right after the six
            // digits of the number. Names of another shape are taken for leftovers.
            EXPECT_EQ(name.find_first_not_of("0123456789"), 6u) << kind << "/" << name << " is a leftover";
            stems.insert(entry.path().stem().string());
        }
        names.push_back(stems);
    }
    // The same frame numbers in all four folders mean that no frame was left with some of its
    // files missing.
    for (size_t i = 1; i < names.size(); ++i) EXPECT_EQ(names[i], names[0]);
    EXPECT_GE(names[0].size(), 3u);
    EXPECT_EQ(readJson(folder.path("d/annotations.json"))["images"].size(), names[3].size());

    // The stopped run asked for 100000 frames and this one for 10, yet the files must equal the
    // serial run's: a frame's pose may not depend on how many were asked for.
    run = render(folder, {"--random-poses", "10", "--skip-existing", "--dataset", "d"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (long k = 1; k <= 10; ++k)
        for (const char* kind : {"images", "masks", "depth", "frames"})
            EXPECT_EQ(datasetFile(folder, "d", kind, k), datasetFile(folder, "serial", kind, k)) << kind << " " << k;
}

}  // namespace
