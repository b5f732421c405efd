#include "bee_support.h"

#include "app/armaton_application.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "draw/draw_state.h"
#include "view/camera.h"

#include <gtest/gtest.h>

#include <FL/gl.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/gl_context.h"
#include "support/gl_feedback.h"

namespace {

ArmatonApplication* geometryApp() { return ArmatonApplication::Instance(); }

class BeeGeometry : public ShownBeeTest {};

// Body, face, two eyes, front sphere; per antenna three segments and a knob; per leg two
// segments and a foot; the sting; two wings.
const char* const kShapes = "SSSSSCCCSCCCSCCSCCSCCSCCSCCC";

std::string shapesOf(const std::vector<RayEntry>& entries) {
    std::string shapes;
    for (const RayEntry& e : entries) shapes += e.shape == "sphere" ? 'S' : e.shape == "cone" ? 'C' : '?';
    return shapes;
}

// Mood, animation and the stage of the cycle never change which parts are drawn.
TEST_F(BeeGeometry, ElevenSpheresAndSeventeenCylindersInEveryMood) {
    const double moods[] = {0, 1, 2, 2.7, 3, 3.5, 4, std::numeric_limits<double>::quiet_NaN()};
    for (bool animating : {false, true}) {
        geometryApp()->animating = animating;
        for (double mood : moods) {
            SCOPED_TRACE("mood " + std::to_string(mood) + (animating ? " animating" : ""));
            geometryApp()->SetControlValue(MOOD, mood);
            EXPECT_EQ(shapesOf(exportRay()), kShapes);
        }
    }
    // Through a whole animation cycle too (the surprise phase and the reset among it).
    geometryApp()->SetControlValue(MOOD, 0);
    for (int d = 0; d < 200; ++d) {
        const std::string shapes = shapesOf(exportRay());
        if (shapes != kShapes) {
            ADD_FAILURE() << "animated draw " << d << ": " << shapes;
            break;
        }
    }
}

// What reaches OpenGL: every quality and draw mode gives the vertices of 11 spheres and
// 17 cylinders, as the same primitives drawn alone give them. The camera is moved far back
// so that nothing is clipped.
TEST_F(BeeGeometry, EveryQualityAndDrawModeDrawsAllTwentyEightPrimitives) {
    beeView()->camera->setDolly(-80);
    const Quality qualities[] = {HIGH, MEDIUM, LOW, POOR};
    const DrawMode modes[] = {NORMAL, WIREFRAME, FLATSHADE};
    for (double mood : {0.0, 2.0, 3.0}) {
        geometryApp()->SetControlValue(MOOD, mood);
        for (Quality quality : qualities) {
            for (DrawMode mode : modes) {
                SCOPED_TRACE("mood " + std::to_string(mood) + " quality " + std::to_string(quality) + " mode " +
                             std::to_string(mode));
                setQuality(quality);
                setDrawMode(mode);
                beeView()->make_current();
                const int frame = countFeedbackVertices([] { beeView()->draw(); });
                const auto alone = [](const std::function<void()>& primitive) {
                    return countFeedbackVertices([&] {
                        glMatrixMode(GL_MODELVIEW);
                        glLoadIdentity();
                        glTranslated(0, 0, -80);
                        primitive();
                    });
                };
                const int sphere = alone([] { drawSphere(1); });
                const int cylinder = alone([] { drawCylinder(1, 1, 1); });
                ASSERT_GT(sphere, 0);
                ASSERT_GT(cylinder, 0);
                EXPECT_EQ(frame, 11 * sphere + 17 * cylinder);
            }
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

struct PoseCase {
    const char* label;
    // Slider values by BeeControl; NaN keeps the start value.
    double values[NUM_CONTROLS];
};

constexpr double kKeep = std::numeric_limits<double>::quiet_NaN();

const PoseCase kPoses[] = {
    {"start values", {kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep,
                      kKeep, kKeep}},
    {"every joint moved", {20, 30, 10, 20, 30, 40, 5, -5, -7, 4, 12, -22, 17, -9, 0}},
};

void expectEntry(const RayEntry& entry, const Mat4& transform, const char* shape, double a, double b, double c,
                 double r, double g, double blue, const char* what) {
    SCOPED_TRACE(what);
    expectMatrixNear(transform, entry.transform, what);
    EXPECT_EQ(entry.shape, shape);
    EXPECT_NEAR(entry.a, a, 1e-6);
    EXPECT_NEAR(entry.b, b, 1e-6);
    EXPECT_NEAR(entry.c, c, 1e-6);
    EXPECT_NEAR(entry.diffuse[0], r, 1e-6);
    EXPECT_NEAR(entry.diffuse[1], g, 1e-6);
    EXPECT_NEAR(entry.diffuse[2], blue, 1e-6);
}

// The ray export of a pose, against transforms computed here from the drawing's formulas:
// R = 1.8, K = 2, E = 1.5, L = R * E. The entries are in eye coordinates, so each begins
// with the camera's viewing transform.
TEST_F(BeeGeometry, RayExportPlacesEveryPartByTheFormulas) {
    const double R = 1.8, K = 2.0, E = 1.5, L = R * E;
    const double grey = 0.7;
    const Mat4 view = cameraMatrix();
    for (const PoseCase& pose : kPoses) {
        SCOPED_TRACE(pose.label);
        for (int i = 0; i < NUM_CONTROLS; ++i)
            if (!std::isnan(pose.values[i])) geometryApp()->SetControlValue(i, pose.values[i]);
        const auto get = [](int control) { return geometryApp()->GetControlValue(control); };
        const std::vector<RayEntry> e = exportRay();
        ASSERT_EQ(shapesOf(e), kShapes);

        const Mat4 body = view * rotate(-10, 1, 0, 0) * rotate(get(BODY_ROTATE), 0, 1, 0);
        expectEntry(e[0], body * rotate(90, 0, 1, 0) * scale(1, 1, E), "sphere", R, R, R, 1, 1, 0, "body");

        const Mat4 head = body * translate(L + L / 4.5, 0, 0) * rotate(get(HEAD_ROTATE), 0, 1, 0);
        const double face = R * K / 2.8;
        expectEntry(e[1], head * translate(0, -L / 10, 0) * rotate(90, 0, 0, 1), "sphere", face, face, face, 1, 1, 0,
                    "face");
        const double eye = R * K / 9;
        expectEntry(e[2], head * rotate(22.5, 0, 0, 1) * translate(L / 3, 0, 0.45) * rotate(90, 0, 0, 1) *
                              scale(1.2, 1, 1),
                    "sphere", eye, eye, eye, 1, 1, 1, "right eye");
        const double front = R * K / 7;
        expectEntry(e[4], head * translate(L / 2.5 + L / 8, -0.2, 0), "sphere", front, front, front, 0, 0, 0,
                    "front sphere");

        const Mat4 leftRoot = head * translate(0, L / 4.5, -0.5) * rotate(-90, 1, 0, 0);
        expectEntry(e[8], leftRoot * translate(0, 0, 0.7) * rotate(get(MIDDLE_LEFT_ANTENNA), 0, 1, 0) *
                              translate(0, 0, 1.0) * rotate(get(UPPER_LEFT_ANTENNA), 0, 1, 0) * translate(0, 0, 0.5),
                    "sphere", 0.09, 0.09, 0.09, grey, grey, grey, "left antenna knob");
        // The right antenna is rooted lower than the left.
        const Mat4 rightRoot = head * translate(0, L / 4.7, 0.5) * rotate(-90, 1, 0, 0);
        expectEntry(e[9], rightRoot, "cone", 0.7, 0.05, 0.05, grey, grey, grey, "right antenna root");
        expectEntry(e[12], rightRoot * translate(0, 0, 0.7) * rotate(get(MIDDLE_RIGHT_ANTENNA), 0, 1, 0) *
                               translate(0, 0, 1.0) * rotate(get(UPPER_RIGHT_ANTENNA), 0, 1, 0) * translate(0, 0, 0.5),
                    "sphere", 0.09, 0.09, 0.09, grey, grey, grey, "right antenna knob");

        const Mat4 backRightHip = body * translate(-L / 3, -L / 1.2, 0.5) * rotate(-90, 1, 0, 0);
        expectEntry(e[13], backRightHip, "cone", 0.7, 0.1, 0.1, grey, grey, grey, "back right upper leg");
        const Mat4 backRightLower = backRightHip * rotate(get(LOWER_BACK_RIGHT_LEG), 0, 1, 0) * translate(0, 0, -0.65);
        expectEntry(e[14], backRightLower, "cone", 0.7, 0.1, 0.1, grey, grey, grey, "back right lower leg");
        expectEntry(e[15], backRightLower * translate(0.05, 0, -0.3) * scale(2, 1, 1), "sphere", 0.3, 0.3, 0.3, 0, 0,
                    0, "back right foot");
        expectEntry(e[21], body * translate(L / 4.3, -L / 1.2, -0.5) * rotate(-90, 1, 0, 0) *
                               rotate(get(LOWER_FRONT_LEFT_LEG), 0, 1, 0) * translate(0, 0, -0.65) *
                               translate(0.05, 0, -0.3) * scale(2, 1, 1),
                    "sphere", 0.3, 0.3, 0.3, 0, 0, 0, "front left foot");

        expectEntry(e[25], body * translate(-L / 1.2, -0.3, 0) * rotate(get(STING_HORIZONTAL), 0, 1, 0) *
                               rotate(get(STING_VERTICAL), 0, 0, 1) * rotate(-90, 0, 1, 0),
                    "cone", R * K / 1.5, 0.25, 0.02, grey, grey, grey, "sting");
        expectEntry(e[26], body * translate(L / 7, 2, 1.5) * rotate(get(RIGHT_WING), 1, 0, 0) * rotate(55, 1, 0, 0) *
                               rotate(35, 0, 0, 1) * scale(1, 1.5, 1),
                    "cone", 0.05, 1, 1, grey, grey, grey, "right wing");
        expectEntry(e[27], body * translate(L / 7, 2, -1.5) * rotate(get(LEFT_WING), 1, 0, 0) * rotate(-55, 1, 0, 0) *
                               rotate(35, 0, 0, 1) * scale(1, 1.5, 1),
                    "cone", 0.05, 1, 1, grey, grey, grey, "left wing");
    }
}

// At the start values the sting's tip points backward and 15 degrees down: its axis, taken
// from the exported matrix back into the body's frame, is (-cos 15, -sin 15, 0).
TEST_F(BeeGeometry, StartingStingPointsBackAndDown) {
    const std::vector<RayEntry> e = exportRay();
    ASSERT_EQ(shapesOf(e), kShapes);
    // The body's frame at the start: undo the camera, the tilt and the -55 turn.
    const Mat4 bodyToEye = cameraMatrix() * rotate(-10, 1, 0, 0) * rotate(-55, 0, 1, 0);
    // For rotations the inverse is the transpose: axis = bodyToEye^T * (sting's z column).
    double axis[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) axis[i] += bodyToEye.at(k, i) * e[25].transform.at(k, 2);
    const double pi = std::acos(-1.0);
    EXPECT_NEAR(axis[0], -std::cos(15 * pi / 180), 1e-5);
    EXPECT_NEAR(axis[1], -std::sin(15 * pi / 180), 1e-5);
    EXPECT_NEAR(axis[2], 0, 1e-5);
}

}  // namespace
