// The pose: every control's value and the camera's seven numbers. The one place that reads
// them out of the application and writes them back, for undo, the position-file commands,
// the offscreen renderer and anything else that keeps or restores what the user set.
#pragma once

#include "files/animation_file.h"
#include "view/camera.h"

#include <vector>

struct Pose;

struct PoseState {
    CameraSettings camera;
    std::vector<double> controls;  // by control index
    // The program's keyframes (app/timeline.h): a step of the user's history holds them too.
    Animation keys;

    bool operator==(const PoseState& other) const {
        return camera == other.camera && controls == other.controls && keys == other.keys;
    }
    bool operator!=(const PoseState& other) const { return !(*this == other); }
};

// The camera a new view starts with.
CameraSettings startingCameraSettings();

// Every control's current value in the application, by index.
std::vector<double> controlValues();
// Stores the values exactly, as SetControlValue does, for as many controls as both have.
void setControlValues(const std::vector<double>& values);

// The camera's settings, every control's current value and the program's keys.
PoseState currentPose(const Camera& camera);
// Sets the camera, every control and the keys of the pose; the caller redraws.
void applyPose(const PoseState& pose, Camera& camera);
// A position file's pose: its camera, and the controls it names (the others keep their
// values). The caller redraws.
void applyPose(const Pose& pose, Camera& camera);
