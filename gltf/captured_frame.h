// One draw of the bee, followed through the drawing capture: the joints it began and the
// primitives it drew, each with its world transform, shape, material and texture. What the
// glTF model is built from, a frame at a time.
#pragma once

#include "draw/draw_capture.h"
#include "gltf/transforms.h"

#include <array>
#include <string>
#include <vector>

class BeeModel;

enum class NodeKind { Joint, Part, Camera };

struct CapturedNode {
    std::string name;
    int parent = -1;  // index in the frame, -1 for a root
    NodeKind kind = NodeKind::Joint;
    Matrix world;  // in the world the camera looks at (the camera taken off)
    // Parts only.
    CapturedShape shape = CapturedShape::Sphere;
    std::array<double, 9> numbers{};
    int divisions = 0;
    std::array<float, 4> diffuse{};
    float shininess = 0;
    unsigned texture = 0;  // GL texture bound for it, 0 when texturing was off
};

using CapturedFrame = std::vector<CapturedNode>;

// Draws the bee once, directly (the view's GL context must be current), and returns what it
// drew; the draw has a draw's side effects on the bee's animation.
CapturedFrame captureDraw(BeeModel& bee);
