// The module's value types: a pose (the controls and the camera, as a position file holds
// them) and the errors the readers and writers raise as Python exceptions.
#pragma once

#include "files/animation_curves.h"
#include "files/animation_file.h"
#include "files/safe_save.h"
#include "view/camera_settings.h"

#include <filesystem>
#include <string>
#include <vector>

struct PyPose {
    CameraSettings camera;
    std::vector<double> controls;  // by control index, all fifteen

    PyPose();  // the bee's starting pose
    bool operator==(const PyPose& other) const { return camera == other.camera && controls == other.controls; }
    bool operator!=(const PyPose& other) const { return !(*this == other); }
};

// The control's index, or a KeyError naming the controls there are.
int controlIndex(const std::string& name);

// A reader's failure: OSError (with errno and the file) when the file cannot be opened or
// is no regular file, else ValueError with the reader's message (file, line, what was
// expected).
[[noreturn]] void raiseReadFailure(const std::filesystem::path& path, const std::string& message);
// A save that failed: OSError naming the file and the system's reason.
[[noreturn]] void raiseSaveFailure(const std::filesystem::path& path, SaveResult result);

// The pose an animation gives at a frame over a starting pose, as armaton-render --keys
// poses its frames.
PyPose poseAt(const AnimationCurves& curves, long frame, const PyPose& start);
