/*
 * Between startRecording and stopRecording, each sphere, cylinder or disk call that reaches a
 * wrapper is added to the caller's scene and then drawn as usual. stateNow reads the drawing state
 * back from OpenGL, the wrapper adds the dimensions, and record appends the result. All this needs
 * a current GL context, and the file-wide state allows one recording at a time.
 */
#include "bench/scene_recorder.h"

#include <FL/gl.h>
#include <GL/glu.h>

namespace {

// Null while nothing is recorded. The scene belongs to the caller and must outlive the recording.
BaselineScene* recording = nullptr;
unsigned recordedTextures[5] = {};
// The orientation of the newest quadric: the primitives hold one quadric at a time.
GLenum lastOrientation = GLU_OUTSIDE;

QuadricCall stateNow(QuadricKind kind) {
    QuadricCall call;
    call.kind = kind;
    call.orientation = lastOrientation;
    call.textured = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The search runs on after a match, so the last of equal names wins: with textures {4, 7, 7,
    // 9, 2} and 7 bound, the slot is 2. With no match, textureSlot keeps its initial value.
    for (int slot = 0; slot < 5; ++slot) {
        if (static_cast<GLint>(recordedTextures[slot]) == bound) call.textureSlot = slot;
    }
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, call.ambient);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, call.diffuse);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, call.specular);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &call.shininess);
    // Sixteen values in OpenGL's column-major order, translation in elements 12 to 14.
    glGetDoublev(GL_MODELVIEW_MATRIX, call.modelView);
    return call;
}

void record(const QuadricCall& call) {
    // Lights are read once, at the first call, so later changes to them are not recorded. OpenGL
    // returns their positions in eye coordinates, the space modelView maps into.
    if (recording->calls.empty()) {
        for (int light = 0; light < 2; ++light) {
            glGetLightfv(GL_LIGHT0 + light, GL_POSITION, recording->lightPosition[light]);
            glGetLightfv(GL_LIGHT0 + light, GL_DIFFUSE, recording->lightDiffuse[light]);
        }
    }
    recording->calls.push_back(call);
}

}  // namespace

void startRecording(BaselineScene& scene, const unsigned textures[5]) {
    // Starting again with the same scene discards its earlier calls.
    scene = BaselineScene();
    for (int slot = 0; slot < 5; ++slot) recordedTextures[slot] = textures[slot];
    recording = &scene;
}

void stopRecording() { recording = nullptr; }

// The linker sends the program's GLU calls here; each passes straight on to GLU.
extern "C" {

GLUquadric* __real_gluNewQuadric();
void __real_gluSphere(GLUquadric*, GLdouble, GLint, GLint);
void __real_gluCylinder(GLUquadric*, GLdouble, GLdouble, GLdouble, GLint, GLint);
void __real_gluDisk(GLUquadric*, GLdouble, GLdouble, GLint, GLint);
void __real_gluQuadricOrientation(GLUquadric*, GLenum);

GLUquadric* __wrap_gluNewQuadric() {
    lastOrientation = GLU_OUTSIDE;  // GLU's default for a new quadric
    return __real_gluNewQuadric();
}

void __wrap_gluSphere(GLUquadric* quadric, GLdouble radius, GLint slices, GLint stacks) {
    if (recording != nullptr) {
        QuadricCall call = stateNow(QuadricKind::Sphere);
        call.radius = radius;
        record(call);
    }
    __real_gluSphere(quadric, radius, slices, stacks);
}

void __wrap_gluCylinder(GLUquadric* quadric, GLdouble base, GLdouble top, GLdouble height, GLint slices,
                        GLint stacks) {
    if (recording != nullptr) {
        QuadricCall call = stateNow(QuadricKind::Cylinder);
        call.baseRadius = base;
        call.topRadius = top;
        call.height = height;
        record(call);
    }
    __real_gluCylinder(quadric, base, top, height, slices, stacks);
}

void __wrap_gluDisk(GLUquadric* quadric, GLdouble inner, GLdouble outer, GLint slices, GLint loops) {
    if (recording != nullptr) {
        QuadricCall call = stateNow(QuadricKind::Disk);
        // The outer radius shares the field that holds a sphere's radius.
        call.innerRadius = inner;
        call.radius = outer;
        record(call);
    }
    __real_gluDisk(quadric, inner, outer, slices, loops);
}

void __wrap_gluQuadricOrientation(GLUquadric* quadric, GLenum orientation) {
    // Noted even when not recording, since GLU offers no way to ask a quadric for its orientation
    // later.
    lastOrientation = orientation;
    __real_gluQuadricOrientation(quadric, orientation);
}

}  // extern "C"
