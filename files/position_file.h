// Position files: the camera's seven numbers, then one "index value" pair per control. Only
// the sequence of numbers counts when reading; incomplete camera numbers change nothing.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "files/safe_save.h"
#include "view/camera_settings.h"

struct ControlSetting {
    int index;
    float value;
};

struct Pose {
    CameraSettings camera;
    // One pair per control the file names, holding the value of its last pair (which wins),
    // in the order the controls first appear: a file of any length takes no more room.
    std::vector<ControlSetting> controls;
};

// False when the seven camera numbers cannot all be read. Pairs are read until an
// extraction fails or an index lies outside 0 .. controlCount - 1.
bool readPose(std::istream& in, int controlCount, Pose& pose);
// The same from the file at path; false also when it cannot be opened or is no regular file
// (a pipe or a device is refused at once, never waited on). On false, reason (when given)
// says why: the system's words for a file that cannot be opened or is a folder, "not a
// regular file", or "it does not begin with the camera's seven numbers".
bool loadPose(const char* path, int controlCount, Pose& pose, std::string* reason = nullptr);
// True when path is a regular file as writePose leaves it: the camera's numbers, a pair for
// each of the controlCount controls, and the last line ended.
bool positionFileIsWhole(const std::string& path, int controlCount);
// The camera line, then "%d %f" for each value; false when a write fails.
bool writePose(FILE* file, const CameraSettings& camera, const std::vector<double>& controlValues);
// The same into the file at path, saved whole or not at all.
SaveResult savePose(const std::string& path, const CameraSettings& camera, const std::vector<double>& controlValues);
