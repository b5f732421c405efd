// Position files: the camera's seven numbers, then one "index value" pair per control. Only
// the sequence of numbers counts when reading; incomplete camera numbers change nothing.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <vector>

#include "files/safe_save.h"
#include "view/vector3.h"

class ArmatonView;
class Camera;

struct ControlSetting {
    int index;
    float value;
};

struct Pose {
    float elevation = 0.0f;
    float azimuth = 0.0f;
    float dolly = 0.0f;
    float twist = 0.0f;
    Vector3 lookAt;
    std::vector<ControlSetting> controls;  // file order: a later pair for an index wins
};

// False when the seven camera numbers cannot all be read. Pairs are read until an
// extraction fails or an index lies outside 0 .. controlCount - 1.
bool readPose(std::istream& in, int controlCount, Pose& pose);
void applyCamera(const Pose& pose, Camera& camera);
// The camera line, then "%d %f" for each value; false when a write fails.
bool writePose(FILE* file, const Camera& camera, const std::vector<double>& controlValues);

// What the two commands do with the chosen path (position_commands.cpp). Opening reports an
// unreadable file on standard error, sets the camera and the application's controls and
// asks the view to redraw once.
SaveResult savePositionFile(const char* path, const Camera& camera);
bool openPositionFile(const char* path, ArmatonView* view);
