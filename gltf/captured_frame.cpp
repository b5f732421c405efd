/*
 * Follows one draw of the bee and lists what it drew as nodes with parents and world transforms.
 * captureDraw first reads the viewing transform, then installs a FrameCapture that the drawing
 * code calls back as joints open and close and primitives are drawn. Each callback reads the
 * current GL state, so it must come while the matrix, texture and material of that item are in
 * force.
 */
#include "gltf/captured_frame.h"

#include "bee/bee_model.h"
#include "draw/draw_state.h"
#include "view/camera.h"

#include <FL/gl.h>

#include <algorithm>

namespace {

Matrix currentModelview() {
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    return Matrix::fromColumns(m);
}

// One draw of the bee, followed: the joints it began and the primitives it drew.
class FrameCapture : public DrawCapture {
public:
    // The camera is node 0 of every frame. The inverse of the viewing transform is the camera's
    // own place in the world.
    explicit FrameCapture(const Matrix& camera) : cameraInverse(inverse(camera)) {
        CapturedNode node;
        node.name = "camera";
        node.kind = NodeKind::Camera;
        node.world = cameraInverse;
        frame.push_back(node);
    }

    void jointBegins(const char* name) override {
        // add runs before the push, so a joint's parent is the one that encloses it, not itself.
        open.push_back(add(name, NodeKind::Joint));
    }
    void jointEnds() override {
        if (!open.empty()) open.pop_back();
    }
    void partNamed(const char* name) override { pendingName = name; }
    void primitive(CapturedShape shape, const double* numbers) override {
        // A given name serves one primitive only and is cleared at once. Without one, a part
        // inside joint "arm" is called "arm_part".
        std::string name = pendingName;
        pendingName.clear();
        if (name.empty()) name = (open.empty() ? std::string("part") : frame[open.back()].name + "_part");
        const int index = add(name, NodeKind::Part);
        CapturedNode& node = frame[index];
        const ArmatonDrawState* state = ArmatonDrawState::Instance();
        node.shape = shape;
        // How many numbers each shape passes; the rest of the nine stay zero.
        const int count = shape == CapturedShape::Triangle ? 9 : shape == CapturedShape::Sphere ? 1 : 3;
        std::copy(numbers, numbers + count, node.numbers.begin());
        node.divisions = divisionsFor(state->quality);
        std::copy(state->diffuse, state->diffuse + 4, node.diffuse.begin());
        node.shininess = state->shininess;
        if (glIsEnabled(GL_TEXTURE_2D)) {
            GLint bound = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            node.texture = static_cast<unsigned>(bound);
        }
    }

    CapturedFrame frame;

private:
    int add(const std::string& wanted, NodeKind kind) {
        // Names identify a node from frame to frame: a repeated one is numbered.
        std::string name = wanted;
        // A second "wing" becomes "wing_2" and a third "wing_3", so names match between frames
        // only if repeated items are drawn in the same order.
        for (int n = 2; std::any_of(frame.begin(), frame.end(), [&](auto& node) { return node.name == name; }); ++n)
            name = wanted + "_" + std::to_string(n);
        CapturedNode node;
        node.name = name;
        node.parent = open.empty() ? -1 : open.back();
        node.kind = kind;
        // The modelview is camera times world, so the camera's inverse on the left leaves world
        // alone.
        node.world = cameraInverse * currentModelview();
        frame.push_back(node);
        return static_cast<int>(frame.size()) - 1;
    }

    Matrix cameraInverse;
    std::vector<int> open;
    std::string pendingName;
};

}  // namespace

CapturedFrame captureDraw(BeeModel& bee) {
    // The viewing transform the view's draw loads first, read back from GL in the same way.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    bee.camera->applyView();
    const Matrix camera = currentModelview();
    glPopMatrix();

    FrameCapture capture(camera);
    DrawCapture* previous = drawCapture();
    setDrawCapture(&capture);
    bee.draw();
    // capture is a local, so it must not stay installed after the return.
    setDrawCapture(previous);
    return capture.frame;
}
