#include "render/rig_keypoints.h"

#include "app/armaton_application.h"
#include "app/pose.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "draw/draw_capture.h"
#include "gltf/transforms.h"
#include "view/camera.h"

#include <FL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

// The ends of the chains, by the part names the bee gives them.
bool isEnd(const std::string& part) {
    const std::string knob = "_knob";
    return part.rfind("foot_", 0) == 0 ||
           (part.size() > knob.size() && part.compare(part.size() - knob.size(), knob.size(), knob) == 0);
}

Matrix currentModelview() {
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    return Matrix::fromColumns(m);
}

struct Node {
    std::string name;
    int parent = -1;  // the joint it is drawn in
    bool joint = false;
    Matrix world;
};

// The joints and parts of one draw, in the export's world (the camera's transform taken off),
// named as the export names them: a repeated name is numbered from 2.
class RigCapture : public DrawCapture {
public:
    explicit RigCapture(const Matrix& view) : viewInverse(inverse(view)) {}
    void jointBegins(const char* name) override { open.push_back(add(name, true)); }
    void jointEnds() override {
        if (!open.empty()) open.pop_back();
    }
    void partNamed(const char* name) override { pending = name; }
    void primitive(CapturedShape, const double*) override {
        std::string name = pending;
        pending.clear();
        if (name.empty()) name = open.empty() ? std::string("part") : nodes[open.back()].name + "_part";
        add(name, false);
    }
    std::vector<Node> nodes;

private:
    int add(const std::string& wanted, bool joint) {
        std::string name = wanted;
        for (int n = 2; std::any_of(nodes.begin(), nodes.end(), [&](const Node& node) { return node.name == name; }); ++n)
            name = wanted + "_" + std::to_string(n);
        Node node;
        node.name = name;
        node.parent = open.empty() ? -1 : open.back();
        node.joint = joint;
        node.world = viewInverse * currentModelview();
        nodes.push_back(node);
        return static_cast<int>(nodes.size()) - 1;
    }
    Matrix viewInverse;
    std::vector<int> open;
    std::string pending;
};

std::array<double, 3> origin(const Matrix& m) { return {m.at(0, 3), m.at(1, 3), m.at(2, 3)}; }

bool sameOrigin(const Matrix& a, const Matrix& b) {
    const auto p = origin(a), q = origin(b);
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 1e-6;
}

Matrix viewMatrix(BeeModel& bee) {
    // As the view's draw loads it, read back from GL the same way the export does.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    bee.camera->applyView();
    const Matrix view = currentModelview();
    glPopMatrix();
    return view;
}

std::vector<Node> captureNodes(BeeModel& bee, Matrix& view) {
    view = viewMatrix(bee);
    RigCapture capture(view);
    DrawCapture* previous = drawCapture();
    setDrawCapture(&capture);
    bee.draw();
    setDrawCapture(previous);
    return capture.nodes;
}

}  // namespace

RigDraw captureRig(BeeModel& bee) {
    Matrix view;
    const std::vector<Node> nodes = captureNodes(bee, view);
    RigDraw rig;
    std::copy(view.m.begin(), view.m.end(), rig.view.begin());
    // Each joint's keypoint: its own, or its parent's when it sits at the parent's origin.
    std::vector<int> pointOf(nodes.size(), -1);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        if (!node.joint) {
            rig.parts.push_back(node.name);
            continue;
        }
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
    for (const Node& node : nodes)
        if (!node.joint && node.parent >= 0) partsOf[pointOf[node.parent]].push_back(node.name);
    for (Keypoint& point : rig.keypoints) {
        const size_t index = &point - rig.keypoints.data();
        point.ownParts = partsOf[index];
        if (point.parent >= 0)
            point.ownParts.insert(point.ownParts.end(), partsOf[point.parent].begin(), partsOf[point.parent].end());
    }
    for (const Node& node : nodes) {
        if (node.joint || !isEnd(node.name) || node.parent < 0) continue;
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
        Matrix view;
        const std::vector<Node> nodes = captureNodes(bee, view);
        bee.setAnimationState(motion);
        std::string previous;
        for (const Node& node : nodes) {
            if (node.joint) continue;
            if (std::find(all.begin(), all.end(), node.name) == all.end()) {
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
