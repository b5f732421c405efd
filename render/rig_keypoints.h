// The labels a pose-estimation network trains on, read off one draw of the bee: its joints
// as the glTF export names them, in the export's node order, then the ends of its chains
// (the antenna knobs and the feet), each with its position in the export's world. A joint
// at its parent joint's origin (a knee) is the same point and counts once, as the parent.
#pragma once

#include <array>
#include <string>
#include <vector>

class BeeModel;

struct Keypoint {
    std::string name;
    int parent = -1;                   // index of the keypoint it hangs from, -1 for the root
    std::array<double, 3> world{};     // in the world the glTF export's camera looks at
    // The parts drawn in its own joint (or, for an end, the end's own part) and in its parent
    // joint: the mask shows one of these where the point is in sight.
    std::vector<std::string> ownParts;
};

// The keypoints of one draw and the view it was drawn through.
struct RigDraw {
    std::vector<Keypoint> keypoints;
    std::array<double, 16> view{};  // world to GL eye, row-major, acting on column vectors
};

// Follows one draw of the bee (a capture draw: nothing reaches the picture, and the draw's
// side effects on the bee's animation happen as in any draw). Needs the bee's GL context.
RigDraw captureRig(BeeModel& bee);

// Every part the bee can draw whatever its mood (the faces of all four among them), in the
// export's order: each first met right after the part drawn before it. Found by capture draws
// in each mood, with the controls and the bee's animation put back after.
std::vector<std::string> partsOfEveryMood(BeeModel& bee);
