// What the Export menu's commands do, apart from asking for the file: for the handlers
// (gltf/gltf_commands.cpp) and the tests.
#pragma once

#include <string>

#include "files/safe_save.h"

class BeeModel;

// The user's keys (frames 1 to the last key, at the keys' rate), or, with none, frames 1-190
// of the bee's own cycle from its start at 40 frames a second. The pose, the camera, the
// bee's animation and the Animate flag are put back afterwards.
SaveResult exportProgramAnimation(const std::string& path, BeeModel& bee);

// The canned cycle's length in the export: one whole cycle after its first.
constexpr long kCannedExportFrames = 190;
