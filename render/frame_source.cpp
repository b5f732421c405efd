/*
 * Sets up the state a frame's draws start from, either by stepping the bee's rules on from the
 * last frame done or by evaluating key curves over a saved start pose.
 */
#include "render/frame_source.h"

#include "app/pose.h"
#include "bee/bee_model.h"
#include "view/camera.h"

#include <cmath>

// With next at 1, asking for frame 4 applies the rules three times; frameDone then sets next to 5,
// because drawing frame 4 takes the fourth step itself.
void CannedCycle::poseFrame(long frame) {
    for (; next < frame; ++next) bee.applyPoseRules();
}

KeyedFrames::KeyedFrames(const Animation& animation, BeeModel& bee)
    : bee(bee), curves(animation), startCamera(cameraSettings(*bee.camera)), startControls(controlValues()) {}

void KeyedFrames::poseFrame(long frame) {
    CameraSettings camera = startCamera;
    std::vector<double> controls = startControls;
    curves.pose(frame, camera, controls);
    applyCameraSettings(camera, *bee.camera);
    setControlValues(controls);
}

Animation turntableAnimation(const CameraSettings& start, long frames) {
    Animation turn;
    Key first;
    first.frame = 1;
    first.mode = KeyMode::Linear;
    first.camera = start;
    Key last = first;
    last.frame = frames + 1;
    // A full turn on, not the equal starting angle, which would leave nothing to interpolate. For
    // 4 frames this key sits at 5, giving steps of 90 degrees.
    last.camera->azimuth = static_cast<float>(static_cast<double>(start.azimuth) + 2.0 * M_PI);
    turn.keys = {first, last};
    return turn;
}
