// The bee's glTF export read back with tinygltf: the hierarchy of its joints, every part's
// world transform against the ray export's matrices (the program's own), the screen's
// tessellation, the textures' pixels and the animation's samples.
#include "bee/bee_support.h"
#include "gltf/gltf_support.h"
#include "support/gl_feedback.h"

#include "app/armaton_application.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "bee/canned_cycle.h"
#include "draw/draw_state.h"
#include "gltf/bee_gltf.h"
#include "view/camera.h"

#include <FL/gl.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>

namespace fs = std::filesystem;

namespace {

using BeeGltf = ShownBeeTest;

// The controls belong to the one application object, so a value set here holds for both the ray
// export and the glTF export that follow.
void setControl(int control, double value) { ArmatonApplication::Instance()->SetControlValue(control, value); }

// The ray export's entries against the glTF's parts, one for one in drawing order: the
// view's camera times the node chain is the matrix the drawing had for that part.
void expectPartsMatch(const std::vector<RayEntry>& ray, const tinygltf::Model& model, int sample,
                      const std::string& what) {
    // Read when the check runs, so a caller must not turn the camera between its exports and this
    // call.
    const Mat4 camera = cameraMatrix();
    std::vector<int> drawn;
    for (int node : partNodes(model)) {
        // A sample of -1 asks for the node's own transform, as pose exports have no animation; 0
        // and up pick a sample of the animation.
        const std::vector<double> s = scaleAt(model, node, sample);
        if (s[0] != 0 || s[1] != 0 || s[2] != 0) drawn.push_back(node);  // the faces of other moods are hidden
    }
    // The two lists are paired by index, so a different length has to stop here before the loop
    // runs past the shorter one.
    ASSERT_EQ(drawn.size(), ray.size()) << what;
    for (size_t i = 0; i < ray.size(); ++i)
        expectMatrixNear(ray[i].transform, camera * worldOf(model, drawn[i], sample),
                         what + ", " + model.nodes[drawn[i]].name, 1e-5);
}

// The view's context is made current before the export, as the other tests here do before theirs.
// EXPECT is used because ASSERT cannot leave a function that returns a value. Callers pass names
// ending in .glb and in .gltf, so both are read back.
std::string exportPose(const ScratchFolder& scratch, const std::string& name) {
    const std::string path = scratch.path(name);
    beeView()->make_current();
    EXPECT_EQ(exportGltfPose(path, *beeView()), SaveResult::Saved);
    return path;
}

}  // namespace

TEST_F(BeeGltf, NodesFollowTheJointsOfTheDrawing) {
    const ScratchFolder scratch;
    const tinygltf::Model model = readGltf(exportPose(scratch, "bee.glb"));
    // Each node with the joint it hangs from: rotating a joint's node bends the bee there.
    const std::map<std::string, std::string> parents = {
        {"body", ""}, {"camera", ""}, {"light_0", ""}, {"light_1", ""},
        {"body_ellipsoid", "body"}, {"head", "body"}, {"face_neutral", "head"},
        {"eye_right", "head"}, {"eye_left", "head"}, {"front_sphere", "head"},
        {"antenna_left", "head"}, {"antenna_left_root_segment", "antenna_left"},
        {"antenna_left_middle", "antenna_left"}, {"antenna_left_middle_segment", "antenna_left_middle"},
        {"antenna_left_upper", "antenna_left_middle"}, {"antenna_left_upper_segment", "antenna_left_upper"},
        {"antenna_left_knob", "antenna_left_upper"},
        {"antenna_right", "head"}, {"antenna_right_root_segment", "antenna_right"},
        {"antenna_right_middle", "antenna_right"}, {"antenna_right_middle_segment", "antenna_right_middle"},
        {"antenna_right_upper", "antenna_right_middle"}, {"antenna_right_upper_segment", "antenna_right_upper"},
        {"antenna_right_knob", "antenna_right_upper"},
        {"leg_back_right", "body"}, {"leg_back_right_upper", "leg_back_right"},
        {"leg_back_right_knee", "leg_back_right"}, {"leg_back_right_lower", "leg_back_right_knee"},
        {"foot_back_right", "leg_back_right_knee"},
        {"leg_back_left", "body"}, {"leg_back_left_upper", "leg_back_left"},
        {"leg_back_left_knee", "leg_back_left"}, {"leg_back_left_lower", "leg_back_left_knee"},
        {"foot_back_left", "leg_back_left_knee"},
        {"leg_front_left", "body"}, {"leg_front_left_upper", "leg_front_left"},
        {"leg_front_left_knee", "leg_front_left"}, {"leg_front_left_lower", "leg_front_left_knee"},
        {"foot_front_left", "leg_front_left_knee"},
        {"leg_front_right", "body"}, {"leg_front_right_upper", "leg_front_right"},
        {"leg_front_right_knee", "leg_front_right"}, {"leg_front_right_lower", "leg_front_right_knee"},
        {"foot_front_right", "leg_front_right_knee"},
        {"sting", "body"}, {"sting_cone", "sting"},
        {"wing_right", "body"}, {"wing_right_membrane", "wing_right"},
        {"wing_left", "body"}, {"wing_left_membrane", "wing_left"},
    };
    // With as many nodes as names, and each name found below, the file can hold no other node.
    // This also shows that a still pose carries only the face of its own mood.
    ASSERT_EQ(model.nodes.size(), parents.size());
    for (const auto& [name, parent] : parents) {
        const int node = nodeNamed(model, name);
        ASSERT_GE(node, 0) << name;
        // A root has no parent and gives a negative index, which becomes the empty string used for
        // roots in the table.
        const int up = parentOf(model, node);
        EXPECT_EQ(up < 0 ? std::string() : model.nodes[up].name, parent) << name;
    }
    EXPECT_EQ(partNodes(model).size(), 28u);  // 11 spheres and 17 cylinders
    // The node refers to the file's first camera by index.
    EXPECT_EQ(model.nodes[nodeNamed(model, "camera")].camera, 0);
    ASSERT_EQ(model.lights.size(), 2u);
    EXPECT_EQ(model.lights[0].type, "directional");
    EXPECT_TRUE(model.animations.empty());
}

TEST_F(BeeGltf, EveryPartSitsWhereTheDrawingPutsIt) {
    const ScratchFolder scratch;
    for (const int mood : {MOOD_NEUTRAL, MOOD_HAPPY, MOOD_SAD, MOOD_SURPRISE}) {
        setControl(MOOD, mood);
        const std::vector<RayEntry> ray = exportRay();
        // Both exports are taken with the same controls and camera, so the parts can be compared
        // directly.
        expectPartsMatch(ray, readGltf(exportPose(scratch, "mood.gltf")), -1, "mood " + std::to_string(mood));
    }
    setControl(MOOD, MOOD_NEUTRAL);
    // Poses the moods do not hold, the camera turned too.
    std::mt19937 random(20);
    // The generator starts from a fixed seed, so a round that fails can be run again with the same
    // poses.
    for (int round = 0; round < 5; ++round) {
        for (int control = 0; control < NUM_CONTROLS; ++control) {
            // The mood picks a face and is not an angle, so it stays neutral while the other
            // controls take any value from -90 to 90.
            if (control == MOOD) continue;
            setControl(control, std::uniform_real_distribution<double>(-90, 90)(random));
        }
        // With the camera moved, a node that had the camera's matrix mixed into its own transform
        // would no longer match.
        beeView()->camera->setAzimuth(std::uniform_real_distribution<float>(0, 6)(random));
        beeView()->camera->setElevation(std::uniform_real_distribution<float>(-1, 1)(random));
        const std::vector<RayEntry> ray = exportRay();
        expectPartsMatch(ray, readGltf(exportPose(scratch, "random.glb")), -1, "random pose " + std::to_string(round));
    }
}

TEST_F(BeeGltf, MeshesHaveTheScreensTessellationAtEachQuality) {
    const ScratchFolder scratch;
    // Pairs a node with a direct call of the drawing routine for a part of that shape, so the
    // screen's own geometry is the measure.
    struct Part {
        const char* node;
        std::function<void()> draw;
    };
    const std::vector<Part> parts = {
        {"body_ellipsoid", [] { drawSphere(1.8); }},
        {"leg_back_right_upper", [] { drawCylinder(0.7, 0.1, 0.1); }},
        {"sting_cone", [] { drawCylinder(2.4, 0.25, 0.02); }},
        {"wing_left_membrane", [] { drawCylinder(0.05, 1, 1); }},
    };
    for (const Quality quality : {HIGH, MEDIUM, LOW, POOR}) {
        // Must come before both the export and the counting, since the two are compared at the
        // same quality.
        setQuality(quality);
        const tinygltf::Model model = readGltf(exportPose(scratch, "bee.glb"));
        for (const Part& part : parts) {
            beeView()->make_current();
            // Feedback reports a corner each time a polygon uses it, so the count is compared with
            // the mesh's indices and not with its vertices, where a shared corner may be stored
            // once.
            const int drawn = countFeedbackVertices(part.draw);
            EXPECT_EQ(indexCount(model, model.nodes[nodeNamed(model, part.node)].mesh), drawn)
                << part.node << " at " << divisionsFor(quality) << " divisions";
        }
    }
}

TEST_F(BeeGltf, TexturesAreTheTextureFilesPixels) {
    const ScratchFolder scratch;
    // Keyed by file name, so that the expected pixels can be looked up by the name of the picture
    // a node should show.
    std::map<std::string, TextureFill> fills;
    for (const TextureFill& fill : distinctTextures()) fills[fill.name] = fill;
    // Follows the chain from the node through its mesh, first primitive, material and texture to
    // the image. at() throws on a bad index, so a broken link in the chain fails the test instead
    // of reading past an array.
    auto expectTexture = [&](const tinygltf::Model& model, const std::string& node, const std::string& file) {
        const tinygltf::Material& material =
            model.materials.at(model.meshes.at(model.nodes.at(nodeNamed(model, node)).mesh).primitives[0].material);
        const int texture = material.pbrMetallicRoughness.baseColorTexture.index;
        // tinygltf gives -1 when a material has no texture. An ASSERT here leaves only the lambda,
        // and the test goes on with the next node.
        ASSERT_GE(texture, 0) << node;
        const tinygltf::Image& image = model.images.at(model.textures.at(texture).source);
        EXPECT_EQ(image.mimeType, "image/png");
        const TextureFill& fill = fills.at(file);
        ASSERT_EQ(image.width, fill.width) << node;
        ASSERT_EQ(image.height, fill.height) << node;
        // The library hands every picture over as RGBA.
        ASSERT_EQ(image.component, 4) << node;
        // The picture upright: the file's bottom row is the PNG's last.
        const std::vector<unsigned char> bottomFirst = texturePixels(fill);
        std::vector<unsigned char> topFirst;
        const size_t row = static_cast<size_t>(fill.width) * 3;
        // For a picture four rows high this copies rows 3, 2, 1, 0. Each row is width times 3
        // bytes, without padding.
        for (int y = fill.height - 1; y >= 0; --y)
            topFirst.insert(topFirst.end(), bottomFirst.begin() + y * row, bottomFirst.begin() + (y + 1) * row);
        std::vector<unsigned char> rgb, alpha;
        // Splits every RGBA pixel: the colours are compared with the file, and the alpha, which
        // the file does not have, must be 255 throughout.
        for (size_t i = 0; i < image.image.size(); i += 4) {
            rgb.insert(rgb.end(), image.image.begin() + i, image.image.begin() + i + 3);
            alpha.push_back(image.image[i + 3]);
        }
        // Compared inside EXPECT_TRUE, so a failure names the node and the file instead of
        // printing the pixels.
        EXPECT_TRUE(rgb == topFirst) << node << " shows " << file;
        EXPECT_EQ(alpha, std::vector<unsigned char>(alpha.size(), 255));
    };
    // Both arrays are indexed by the mood's number. Neutral and happy share one picture but have
    // nodes of their own.
    const char* faces[] = {"happy.bmp", "happy.bmp", "sad.bmp", "surprise.bmp"};
    const char* faceNodes[] = {"face_neutral", "face_happy", "face_sad", "face_surprise"};
    for (int mood = MOOD_NEUTRAL; mood <= MOOD_SURPRISE; ++mood) {
        setControl(MOOD, mood);
        for (const char* name : {"bee.glb", "bee.gltf"}) {
            const tinygltf::Model model = readGltf(exportPose(scratch, name));
            expectTexture(model, "body_ellipsoid", "bee.bmp");
            expectTexture(model, "eye_left", "eye.bmp");
            expectTexture(model, faceNodes[mood], faces[mood]);
            // A fourth image would mean that another mood's face came along or that a picture was
            // stored twice.
            EXPECT_EQ(model.images.size(), 3u) << "the body, the eyes and this mood's face";
        }
    }
    const tinygltf::Model model = readGltf(exportPose(scratch, "bee.glb"));
    // The return type is a plain auto, so this gives a copy of the material; the const reference
    // to the wing's material below keeps its copy alive.
    const auto materialOf = [&](const char* node) {
        return model.materials.at(model.meshes.at(model.nodes.at(nodeNamed(model, node)).mesh).primitives[0].material);
    };
    // glTF multiplies this factor with the texture, so the body is tinted yellow.
    EXPECT_EQ(materialOf("body_ellipsoid").pbrMetallicRoughness.baseColorFactor, (std::vector<double>{1, 1, 0, 1}));
    const tinygltf::Material& wing = materialOf("wing_right_membrane");
    EXPECT_EQ(wing.alphaMode, "BLEND");
    EXPECT_NEAR(wing.pbrMetallicRoughness.baseColorFactor[3], 0.4, 1e-6);
    // The wing has no picture; its transparency comes from the factor's alpha of 0.4 together with
    // the BLEND mode.
    EXPECT_EQ(wing.pbrMetallicRoughness.baseColorTexture.index, -1);
    EXPECT_EQ(materialOf("body_ellipsoid").alphaMode, "OPAQUE");
}

// Frames 1-200 of the bee's own cycle: the surprise from draw 131 and the reset at 192 are
// in it. The exporter poses each frame through its callback; the test takes the ray export
// of some frames there, and puts the bee back as it found it.
TEST_F(BeeGltf, AnimationHasEveryFrameAndEachPartWhereTheDrawingPutsIt) {
    const ScratchFolder scratch;
    BeeModel& bee = *beeView();
    ArmatonApplication* app = ArmatonApplication::Instance();
    app->animating = true;
    // The first and last frames, the two turning points, and two frames between them.
    const std::vector<long> checked = {1, 60, 131, 150, 192, 200};
    std::map<long, std::vector<RayEntry>> ray;
    std::map<long, int> moods;
    // The cycle, with the ray export of the checked frames taken as each is posed.
    struct RaysAlongTheCycle : FrameSource {
        // Does the real work of posing; the wrapper only adds a look at each frame after it is
        // posed.
        CannedCycle cycle;
        std::function<void(long)> look;
        explicit RaysAlongTheCycle(BeeModel& bee) : cycle(bee) {}
        void poseFrame(long k) override {
            cycle.poseFrame(k);
            look(k);
        }
        void frameDone(long k) override { cycle.frameDone(k); }
    } frames(bee);
    // Has to be set before the export starts, because calling an empty std::function throws.
    frames.look = [&](long k) {
        if (std::find(checked.begin(), checked.end(), k) == checked.end()) return;
        // The animation state and every control are saved before the ray export and restored after
        // it, so the exporter goes on from the pose the cycle gave it.
        const BeeModel::AnimationState state = bee.animationState();
        std::vector<double> controls;
        for (int c = 0; c < NUM_CONTROLS; ++c) controls.push_back(app->GetControlValue(c));
        ray[k] = exportRay();
        // Read before the controls are restored, so it is the mood as the ray export left it.
        moods[k] = moodFromValue(app->GetControlValue(MOOD));
        bee.setAnimationState(state);
        for (int c = 0; c < NUM_CONTROLS; ++c) app->SetControlValue(c, controls[c]);
    };
    const std::string path = scratch.path("cycle.glb");
    bee.make_current();
    // Frames 1 to 200 at 40 a second: frame k stands at (k - 1) / 40 seconds, so the last one is
    // at 199 / 40 = 4.975.
    ASSERT_EQ(exportGltfAnimation(path, bee, frames, 1, 200, 40), SaveResult::Saved);
    const tinygltf::Model model = readGltf(path);

    ASSERT_EQ(model.animations.size(), 1u);
    const tinygltf::Animation& animation = model.animations[0];
    const tinygltf::Accessor& times = model.accessors.at(animation.samplers.at(0).input);
    EXPECT_EQ(times.count, 200u);
    EXPECT_EQ(times.minValues, std::vector<double>{0.0});
    EXPECT_NEAR(times.maxValues.at(0), 199.0 / 40, 1e-6);
    const int face = nodeNamed(model, "face_surprise");
    bool faceSwitched = false;
    // Each sampler needs one value for each time, even for a part that does not move.
    for (const tinygltf::AnimationSampler& sampler : animation.samplers)
        EXPECT_EQ(model.accessors.at(sampler.output).count, 200u);
    // A face is shown or hidden by its scale, which must jump: linear values would draw it half
    // grown between two frames. Channels of nodes whose names do not start with face_ must be
    // linear; the remaining channels of the faces are not checked.
    for (const tinygltf::AnimationChannel& channel : animation.channels) {
        const std::string& interpolation = animation.samplers.at(channel.sampler).interpolation;
        if (channel.target_node == face && channel.target_path == "scale") {
            faceSwitched = true;
            EXPECT_EQ(interpolation, "STEP");
        } else if (model.nodes[channel.target_node].name.rfind("face_", 0) != 0) {
            EXPECT_EQ(interpolation, "LINEAR") << model.nodes[channel.target_node].name;
        }
    }
    EXPECT_TRUE(faceSwitched);
    for (const long k : checked) {
        SCOPED_TRACE("frame " + std::to_string(k));
        // Frames count from 1 and samples from 0, so frame 131 is sample 130.
        const int sample = static_cast<int>(k - 1);
        expectPartsMatch(ray[k], model, sample, "frame " + std::to_string(k));
        // A scale of zero hides a face, so in each checked frame these two must be visible exactly
        // when the recorded mood is theirs.
        EXPECT_EQ(scaleAt(model, face, sample)[0] != 0, moods[k] == MOOD_SURPRISE);
        EXPECT_EQ(scaleAt(model, nodeNamed(model, "face_neutral"), sample)[0] != 0, moods[k] == MOOD_NEUTRAL);
    }
    // Makes sure the checked frames really include both moods; otherwise the face checks above
    // could pass without a switch ever being seen.
    EXPECT_EQ(moods[150], MOOD_SURPRISE);
    EXPECT_EQ(moods[200], MOOD_NEUTRAL);
}

TEST_F(BeeGltf, AFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
    const ScratchFolder scratch;
    beeView()->make_current();
    // The parent folder does not exist, so no temporary can be made beside the target.
    EXPECT_EQ(exportGltfPose(scratch.path("missing/bee.glb"), *beeView()), SaveResult::CouldNotCreate);
    // A folder already has the target's name. It must be refused and still be there afterwards, as
    // the only entry.
    fs::create_directory(scratch.path("folder.gltf"));
    EXPECT_EQ(exportGltfPose(scratch.path("folder.gltf"), *beeView()), SaveResult::CouldNotCreate);
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"folder.gltf"});
}
