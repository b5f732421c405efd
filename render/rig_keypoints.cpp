/*
 * Draws the bee in capture mode and sorts the captured nodes into labels. For keypoints it makes
 * passes in a fixed order, joints, then parts, then chain ends, since each pass looks up indices
 * the earlier ones stored. For the part list it draws once per mood and merges the names, changing
 * the controls and the application's shared animating flag meanwhile and putting both back at the
 * end.
 */
#include "render/rig_keypoints.h"

#include "app/armaton_application.h"
#include "app/pose.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "gltf/captured_frame.h"
#include "gltf/transforms.h"

#include <algorithm>
#include <cmath>

namespace {

// The ends of the chains, by the part names the bee gives them.
bool isEnd(const std::string& part) {
    const std::string knob = "_knob";
    // The size test guards the subtraction, which would wrap round for a name shorter than the
    // suffix and make compare throw.
    return part.rfind("foot_", 0) == 0 ||
           (part.size() > knob.size() && part.compare(part.size() - knob.size(), knob.size(), knob) == 0);
}

std::array<double, 3> origin(const Matrix& m) { return {m.at(0, 3), m.at(1, 3), m.at(2, 3)}; }

bool sameOrigin(const Matrix& a, const Matrix& b) {
    const auto p = origin(a), q = origin(b);
    // The three axis differences are summed, and the tolerance absorbs rounding in the matrix
    // products.
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 1e-6;
}

}  // namespace

RigDraw captureRig(BeeModel& bee) {
    // The glTF export's own capture, so the names and the world are the export's.
    const CapturedFrame nodes = captureDraw(bee);
    RigDraw rig;
    for (const CapturedNode& node : nodes)
        if (node.kind == NodeKind::Camera) rig.view = inverse(node.world).m;
    // Each joint's keypoint: its own, or its parent's when it sits at the parent's origin.
    std::vector<int> pointOf(nodes.size(), -1);
    // A parent must come before its children in the nodes, because its entry in pointOf is read
    // while the child is handled.
    for (size_t i = 0; i < nodes.size(); ++i) {
        const CapturedNode& node = nodes[i];
        if (node.kind != NodeKind::Joint) continue;
        if (node.parent >= 0 && sameOrigin(node.world, nodes[node.parent].world)) {
            pointOf[i] = pointOf[node.parent];
            continue;
        }
        Keypoint point;
        point.name = node.name;
        point.parent = node.parent >= 0 ? pointOf[node.parent] : -1;
        point.world = origin(node.world);
        pointOf[i] = static_cast<int>(rig.keypoints.size());
        rig.keypoints.push_back(point);
    }
    // The parts drawn in each joint belong to its keypoint.
    std::vector<std::vector<std::string>> partsOf(rig.keypoints.size());
    for (const CapturedNode& node : nodes)
        if (node.kind == NodeKind::Part && node.parent >= 0 && pointOf[node.parent] >= 0)
            partsOf[pointOf[node.parent]].push_back(node.name);
    for (size_t i = 0; i < rig.keypoints.size(); ++i) {
        // Parts are taken from partsOf, not from the parent's ownParts, so a grandparent's parts
        // never come in.
        Keypoint& point = rig.keypoints[i];
        point.ownParts = partsOf[i];
        if (point.parent >= 0)
            point.ownParts.insert(point.ownParts.end(), partsOf[point.parent].begin(), partsOf[point.parent].end());
    }
    for (const CapturedNode& node : nodes) {
        if (node.kind != NodeKind::Part || !isEnd(node.name) || node.parent < 0 || pointOf[node.parent] < 0) continue;
        // Ends go in after the joints, so the indices already held in pointOf and parent stay
        // valid.
        Keypoint end;
        end.name = node.name;
        end.parent = pointOf[node.parent];
        end.world = origin(node.world);
        end.ownParts = {node.name};
        end.ownParts.insert(end.ownParts.end(), partsOf[end.parent].begin(), partsOf[end.parent].end());
        rig.keypoints.push_back(end);
    }
    return rig;
}

std::vector<std::string> partsOfEveryMood(BeeModel& bee) {
    const BeeModel::AnimationState motion = bee.animationState();
    const std::vector<double> before = controlValues();
    // Still, so each draw shows the mood it is given rather than the cycle's.
    bool& animating = ArmatonApplication::Instance()->animating;
    const bool wasAnimating = animating;
    animating = false;
    std::vector<std::string> all;
    for (int mood = MOOD_NEUTRAL; mood <= MOOD_SURPRISE; ++mood) {
        std::vector<double> controls = before;
        controls[MOOD] = mood;
        setControlValues(controls);
        const CapturedFrame nodes = captureDraw(bee);
        // A draw moves the animation on, so it is put back each time and every mood is drawn from
        // the same state.
        bee.setAnimationState(motion);
        std::string previous;
        for (const CapturedNode& node : nodes) {
            if (node.kind != NodeKind::Part) continue;
            if (std::find(all.begin(), all.end(), node.name) == all.end()) {
                // With a, b, c listed, a mood that draws a, x, c puts x right after a, giving a,
                // x, b, c. A draw's first part has no predecessor and goes to the front.
                const auto after = std::find(all.begin(), all.end(), previous);
                all.insert(after == all.end() ? all.begin() : after + 1, node.name);
            }
            previous = node.name;
        }
    }
    animating = wasAnimating;
    setControlValues(before);
    return all;
}
