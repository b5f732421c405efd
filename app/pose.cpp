/*
 * Copies a pose between the application's controls, a camera and the program's keys. Undo's
 * PoseState goes out through currentPose() and back through applyPose(), keys included; the
 * overload for a position file's Pose leaves the keys alone.
 */
#include "app/pose.h"

#include "app/armaton_application.h"
#include "app/timeline.h"
#include "files/position_file.h"

CameraSettings startingCameraSettings() { return cameraSettings(Camera()); }

std::vector<double> controlValues() {
    const ArmatonApplication* application = ArmatonApplication::Instance();
    std::vector<double> values;
    for (int i = 0; i < application->GetControlCount(); ++i) values.push_back(application->GetControlValue(i));
    return values;
}

void setControlValues(const std::vector<double>& values) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    const int count = application->GetControlCount();
    // Stops at the shorter of the two: controls past the end of the list keep their values, and
    // extra values are dropped.
    for (int i = 0; i < count && i < static_cast<int>(values.size()); ++i) {
        application->SetControlValue(i, values[static_cast<size_t>(i)]);
    }
}

PoseState currentPose(const Camera& camera) {
    return PoseState{cameraSettings(camera), controlValues(), programKeys()};
}

void applyPose(const PoseState& pose, Camera& camera) {
    applyCameraSettings(pose.camera, camera);
    setControlValues(pose.controls);
    setProgramKeys(pose.keys);
}

void applyPose(const Pose& pose, Camera& camera) {
    applyCameraSettings(pose.camera, camera);
    ArmatonApplication* application = ArmatonApplication::Instance();
    for (const ControlSetting& setting : pose.controls) {
        // An index outside the control table is skipped, and the rest of the pose is still
        // applied.
        if (setting.index >= 0 && setting.index < application->GetControlCount())
            application->SetControlValue(setting.index, static_cast<double>(setting.value));
    }
}
