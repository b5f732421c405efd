#include "gltf/gltf_commands.h"

#include "app/armaton_application.h"
#include "app/dialogs.h"
#include "app/pose.h"
#include "app/timeline.h"
#include "app/user_interface.h"
#include "app/frame_source.h"
#include "bee/bee_model.h"
#include "bee/canned_cycle.h"
#include "files/animation_file.h"
#include "gltf/bee_gltf.h"
#include "view/camera.h"

#include <FL/Fl_Window.H>

#include <memory>

namespace {

// A name the user gave without one of the two extensions gets the binary one.
std::string withGltfExtension(const std::string& path) { return isGltfPath(path) ? path : path + ".glb"; }

// Every draw reads the modelview matrix back, so the view's context must be current, as for
// the ray export.
BeeModel* shownBee(ArmatonUserInterface& ui) {
    ui.modelWindow->show();
    if (!ui.view->shown()) ui.view->show();
    ui.view->make_current();
    return dynamic_cast<BeeModel*>(ui.view);
}

void reportFailure(const std::string& path, SaveResult result) {
    if (result != SaveResult::Saved) showAlert(saveFailureAlert(path, result).c_str());
}

}  // namespace

SaveResult exportProgramAnimation(const std::string& path, BeeModel& bee) {
    ArmatonApplication* app = ArmatonApplication::Instance();
    const bool wasAnimating = app->animating;
    const BeeModel::AnimationState motion = bee.animationState();
    const std::vector<double> controls = controlValues();
    const CameraSettings camera = cameraSettings(*bee.camera);

    const Animation& keys = programKeys();
    std::unique_ptr<FrameSource> source;
    long last = kCannedExportFrames;
    int fps = kDefaultAnimationFps;
    if (!keys.keys.empty()) {
        // Each frame is the keys at that frame over the pose the export starts from.
        app->animating = false;
        source = std::make_unique<KeyedFrames>(keys, *bee.camera);
        last = std::max(keys.lastFrame(), 1L);
        fps = keys.fps;
    } else {
        // As Animate > Enable runs it from the start.
        app->animating = true;
        bee.setAnimationState(BeeModel::startingAnimationState());
        source = std::make_unique<CannedCycle>(bee);
    }
    const SaveResult result = exportGltfAnimation(path, bee, *source, 1, last, fps);

    app->animating = wasAnimating;
    bee.setAnimationState(motion);
    setControlValues(controls);
    applyCameraSettings(camera, *bee.camera);
    bee.redraw();
    return result;
}

void ArmatonUserInterface::onExportPoseGltf(Fl_Widget*, void*) {
    const std::optional<std::string> path = askFileName("Export Pose as glTF", "*.{glb,gltf}");
    if (!path) return;
    const std::string file = withGltfExtension(*path);
    if (BeeModel* bee = shownBee(*this)) reportFailure(file, exportGltfPose(file, *bee));
}

void ArmatonUserInterface::onExportAnimationGltf(Fl_Widget*, void*) {
    const std::optional<std::string> path = askFileName("Export Animation as glTF", "*.{glb,gltf}");
    if (!path) return;
    const std::string file = withGltfExtension(*path);
    if (BeeModel* bee = shownBee(*this)) reportFailure(file, exportProgramAnimation(file, *bee));
}
