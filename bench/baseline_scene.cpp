/*
 * Saves a recorded frame as text, loads it back and draws it in GL. saveScene and loadScene share
 * one layout, so a change to the field order of one must be made in the other. drawBaselineFrame
 * sets up the view and the lights, then takes the calls in order: sendState passes on what differs
 * from the call before, the call's own matrix replaces the last one, and drawCall issues the GLU
 * call. What GL was last told is kept in a SentState that lasts one frame, so nothing is assumed
 * about state left by other drawing in the same context.
 */
#include "bench/baseline_scene.h"

#include <FL/gl.h>
#include <GL/glu.h>

#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>

int BaselineScene::count(QuadricKind kind) const {
    int n = 0;
    for (const QuadricCall& call : calls) n += call.kind == kind ? 1 : 0;
    return n;
}

namespace {

const char* kindName(QuadricKind kind) {
    switch (kind) {
        case QuadricKind::Sphere: return "sphere";
        case QuadricKind::Cylinder: return "cylinder";
        case QuadricKind::Disk: return "disk";
    }
    // Reached only by a value outside the enum; loadScene refuses a line that starts with it.
    return "?";
}

template <typename T, size_t N>
void writeArray(std::ostream& out, const T (&values)[N]) {
    // The space goes before each value, so an array can follow any field without a separator of
    // its own.
    for (const T& v : values) out << ' ' << v;
}

template <typename T, size_t N>
void readArray(std::istream& in, T (&values)[N]) {
    // Once a read fails, the later ones do nothing, so a caller can test the stream once after
    // several arrays.
    for (T& v : values) in >> v;
}

}  // namespace

// Text, one call a line, with every digit a double needs: the replay must match exactly.
bool saveScene(const BaselineScene& scene, const std::string& path) {
    std::ofstream out(path);
    out << std::setprecision(std::numeric_limits<double>::max_digits10);
    for (int light = 0; light < 2; ++light) {
        out << "light";
        writeArray(out, scene.lightPosition[light]);
        writeArray(out, scene.lightDiffuse[light]);
        out << '\n';
    }
    for (const QuadricCall& c : scene.calls) {
        out << kindName(c.kind) << ' ' << c.radius << ' ' << c.innerRadius << ' ' << c.baseRadius << ' '
            << c.topRadius << ' ' << c.height << ' ' << c.orientation << ' ' << c.textured << ' '
            << c.textureSlot;
        writeArray(out, c.ambient);
        writeArray(out, c.diffuse);
        writeArray(out, c.specular);
        out << ' ' << c.shininess;
        writeArray(out, c.modelView);
        out << '\n';
    }
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows
    // in fail(). A path that could not be opened ends here as false too.
    out.close();
    return !out.fail();
}

bool loadScene(BaselineScene& scene, const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    // Earlier calls are dropped because new ones are appended. A file that cannot be opened leaves
    // the scene as it was; a failure further on leaves it partly filled.
    scene = BaselineScene();
    std::string word;
    int lights = 0;
    while (in >> word) {
        // A third light fails this test, matches no kind below and so fails the load.
        if (word == "light" && lights < 2) {
            readArray(in, scene.lightPosition[lights]);
            readArray(in, scene.lightDiffuse[lights]);
            ++lights;
            continue;
        }
        QuadricCall c;
        if (word == "sphere") c.kind = QuadricKind::Sphere;
        else if (word == "cylinder") c.kind = QuadricKind::Cylinder;
        else if (word == "disk") c.kind = QuadricKind::Disk;
        else return false;
        in >> c.radius >> c.innerRadius >> c.baseRadius >> c.topRadius >> c.height >> c.orientation >>
            c.textured >> c.textureSlot;
        readArray(in, c.ambient);
        readArray(in, c.diffuse);
        readArray(in, c.specular);
        in >> c.shininess;
        readArray(in, c.modelView);
        // Tested before the push, so a call cut short or malformed is not added.
        if (!in) return false;
        scene.calls.push_back(c);
    }
    return lights == 2;
}

namespace {

// What the replay has told GL so far in this frame, so it sends only changes.
struct SentState {
    bool valid = false;
    bool textured = false;
    int textureSlot = -1;
    float ambient[4], diffuse[4], specular[4], shininess;
};

template <size_t N>
bool differs(const float (&a)[N], const float (&b)[N]) {
    return std::memcmp(a, b, sizeof a) != 0;
}

void sendState(const QuadricCall& c, SentState& sent, const unsigned textures[5]) {
    // While valid is false the comparisons are skipped: the unset arrays in sent are not read, and
    // the first call sends its state whatever GL held before.
    if (!sent.valid || c.textured != sent.textured) {
        if (c.textured) glEnable(GL_TEXTURE_2D);
        else glDisable(GL_TEXTURE_2D);
    }
    // Slot -1 binds nothing but is remembered, so calls with slots 0, -1, 0 bind texture 0 twice.
    if ((!sent.valid || c.textureSlot != sent.textureSlot) && c.textureSlot >= 0)
        glBindTexture(GL_TEXTURE_2D, textures[c.textureSlot]);
    if (!sent.valid || differs(c.ambient, sent.ambient)) glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c.ambient);
    if (!sent.valid || differs(c.diffuse, sent.diffuse)) glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c.diffuse);
    if (!sent.valid || differs(c.specular, sent.specular))
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c.specular);
    if (!sent.valid || c.shininess != sent.shininess) glMaterialf(GL_FRONT, GL_SHININESS, c.shininess);
    sent.valid = true;
    sent.textured = c.textured;
    sent.textureSlot = c.textureSlot;
    std::memcpy(sent.ambient, c.ambient, sizeof sent.ambient);
    std::memcpy(sent.diffuse, c.diffuse, sizeof sent.diffuse);
    std::memcpy(sent.specular, c.specular, sizeof sent.specular);
    sent.shininess = c.shininess;
}

// The same quadric settings as the primitives, on a quadric of its own per call.
void drawCall(const QuadricCall& c, int divisions) {
    GLUquadric* q = gluNewQuadric();
    if (q == nullptr) return;
    gluQuadricDrawStyle(q, GLU_FILL);
    gluQuadricTexture(q, GL_TRUE);
    switch (c.kind) {
        case QuadricKind::Sphere:
            gluQuadricNormals(q, GLU_SMOOTH);
            gluSphere(q, c.radius, divisions, divisions);
            break;
        case QuadricKind::Cylinder:
            gluCylinder(q, c.baseRadius, c.topRadius, c.height, divisions, divisions);
            break;
        case QuadricKind::Disk:
            gluQuadricOrientation(q, c.orientation);
            gluDisk(q, c.innerRadius, c.radius, divisions, divisions);
            break;
    }
    gluDeleteQuadric(q);
}

}  // namespace

void drawBaselineFrame(const BaselineScene& scene, int width, int height, int divisions,
                       const unsigned textures[5]) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A height of 0 counts as 1 to avoid dividing by zero; a 340x296 view gives an aspect of about
    // 1.149.
    gluPerspective(30.0, static_cast<float>(width) / (height > 0 ? height : 1), 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    // Positions were recorded in eye coordinates: given under the identity they stay put.
    for (int light = 0; light < 2; ++light) {
        glLightfv(GL_LIGHT0 + light, GL_POSITION, scene.lightPosition[light]);
        glLightfv(GL_LIGHT0 + light, GL_DIFFUSE, scene.lightDiffuse[light]);
    }
    SentState sent;
    for (const QuadricCall& call : scene.calls) {
        sendState(call, sent, textures);
        // Loaded, not multiplied: the recorded matrix is complete, so no call depends on the one
        // before. This needs the modelview mode chosen above.
        glLoadMatrixd(call.modelView);
        drawCall(call, divisions);
    }
    // The last call may have left texturing on; what is drawn next should not inherit it.
    glDisable(GL_TEXTURE_2D);
}
