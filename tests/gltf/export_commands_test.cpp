// The Export menu's two commands as the user runs them: a name asked for through the file
// dialog, the file written (or an alert), and the pose the user had left as it was.
#include "bee/bee_support.h"
#include "gltf/gltf_support.h"

#include "app/armaton_application.h"
#include "app/pose.h"
#include "app/timeline.h"
#include "app/user_interface.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "gltf/gltf_commands.h"
#include "view/camera.h"

namespace {

using ExportCommands = ShownBeeTest;

size_t samples(const tinygltf::Model& model) {
    if (model.animations.empty()) return 0;
    return model.accessors.at(model.animations[0].samplers.at(0).input).count;
}

}  // namespace

TEST_F(ExportCommands, ExportPoseWritesTheNamedFileOrAlerts) {
    ArmatonUserInterface* ui = ArmatonApplication::Instance()->userInterface;
    const ScratchFolder scratch;
    dialogs.answer = std::nullopt;
    ui->onExportPoseGltf(nullptr, nullptr);
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"Export Pose as glTF | *.{glb,gltf}"});
    EXPECT_TRUE(scratch.entries().empty());

    dialogs.answer = scratch.path("pose.gltf");
    ui->onExportPoseGltf(nullptr, nullptr);
    dialogs.answer = scratch.path("pose");  // no extension: the binary one is added
    ui->onExportPoseGltf(nullptr, nullptr);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"pose.glb", "pose.gltf"}));
    EXPECT_EQ(readGltf(scratch.path("pose.glb")).nodes.size(), readGltf(scratch.path("pose.gltf")).nodes.size());
    EXPECT_TRUE(dialogs.alerts.empty());

    dialogs.answer = scratch.path("missing/pose.glb");
    ui->onExportAnimationGltf(nullptr, nullptr);
    EXPECT_EQ(dialogs.alerts,
              std::vector<std::string>{"Error opening file.\n" + *dialogs.answer + ": No such file or directory"});
}

// Without keys the bee's own cycle from its start; with keys the frames up to the last one,
// at their rate. Either way the pose, the camera and the bee's animation come back.
TEST_F(ExportCommands, ExportAnimationTakesTheKeysOrTheCannedCycleAndPutsThePoseBack) {
    ArmatonApplication* app = ArmatonApplication::Instance();
    ArmatonUserInterface* ui = app->userInterface;
    BeeModel& bee = *beeView();
    const ScratchFolder scratch;
    app->SetControlValue(BODY_ROTATE, -30);
    const std::vector<double> controls = controlValues();
    const BeeModel::AnimationState motion = bee.animationState();

    dialogs.answer = scratch.path("cycle.glb");
    ui->onExportAnimationGltf(nullptr, nullptr);
    const tinygltf::Model cycle = readGltf(scratch.path("cycle.glb"));
    EXPECT_EQ(samples(cycle), static_cast<size_t>(kCannedExportFrames));
    EXPECT_GE(nodeNamed(cycle, "face_surprise"), 0) << "the cycle's surprise from draw 131";
    EXPECT_EQ(controlValues(), controls);
    EXPECT_TRUE(bee.animationState() == motion);
    EXPECT_FALSE(app->animating);

    Animation keys;
    keys.fps = 25;
    Key first, last;
    first.frame = 1;
    first.controls[BODY_ROTATE] = 0.0;
    first.camera = cameraSettings(*bee.camera);
    last.frame = 30;
    last.controls[BODY_ROTATE] = 90.0;
    last.camera = first.camera;
    last.camera->azimuth += 1.0f;
    keys.keys = {first, last};
    setProgramKeys(keys);
    const float azimuth = bee.camera->getAzimuth();
    dialogs.answer = scratch.path("keys.gltf");
    ui->onExportAnimationGltf(nullptr, nullptr);
    const tinygltf::Model keyed = readGltf(scratch.path("keys.gltf"));
    ASSERT_EQ(samples(keyed), 30u);
    const std::vector<float> times = accessorFloats(keyed, keyed.animations[0].samplers.at(0).input);
    EXPECT_FLOAT_EQ(times.back(), 29.0f / 25);
    // The body turns a quarter turn between the first and the last key; the camera moves.
    const Mat4 start = worldOf(keyed, nodeNamed(keyed, "body"), 0);
    const Mat4 end = worldOf(keyed, nodeNamed(keyed, "body"), 29);
    expectMatrixNear(start * rotate(90, 0, 1, 0), end, "the body at the last key", 1e-5);
    bool cameraMoves = false;
    for (const tinygltf::AnimationChannel& channel : keyed.animations[0].channels)
        cameraMoves |= channel.target_node == nodeNamed(keyed, "camera");
    EXPECT_TRUE(cameraMoves);
    EXPECT_EQ(controlValues(), controls);
    EXPECT_EQ(bee.camera->getAzimuth(), azimuth);
    EXPECT_TRUE(dialogs.alerts.empty());
}
