/*
 * Lays an animation's curves over a stored start pose and writes the result to the camera and the
 * controls.
 */
#include "app/frame_source.h"

#include "app/pose.h"
#include "view/camera.h"

#include <cmath>

KeyedFrames::KeyedFrames(const Animation& animation, Camera& camera) : camera(camera), curves(animation) {
    startFromCurrent();
}

void KeyedFrames::startFromCurrent() {
    startCamera = cameraSettings(camera);
    startControls = controlValues();
}

void KeyedFrames::poseFrame(long frame) {
    // Copies, so what one frame's keys set does not carry over into the next.
    CameraSettings at = startCamera;
    std::vector<double> controls = startControls;
    curves.pose(frame, at, controls);
    applyCameraSettings(at, camera);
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
    // For 4 frames the last key stands at frame 5, so frames 1 to 4 are at 0, 90, 180 and 270
    // degrees.
    last.camera->azimuth = static_cast<float>(static_cast<double>(start.azimuth) + 2.0 * M_PI);
    turn.keys = {first, last};
    return turn;
}
