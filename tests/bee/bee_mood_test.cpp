#include "bee_support.h"

#include "app/armaton_application.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

enum class Face { Happy, Sad, Surprise };
enum class MoodPose { None, Happy, Sad, Surprise };

// Values no rule writes, put into the posed sliders before each draw.
const int kPosed[] = {BODY_ROTATE,          HEAD_ROTATE,          MIDDLE_LEFT_ANTENNA,  MIDDLE_RIGHT_ANTENNA,
                      UPPER_LEFT_ANTENNA,   UPPER_RIGHT_ANTENNA,  LOWER_BACK_RIGHT_LEG, LOWER_BACK_LEFT_LEG,
                      LOWER_FRONT_LEFT_LEG, LOWER_FRONT_RIGHT_LEG};
double scribble(int control) { return 3.0 + control; }

struct MoodCase {
    const char* label;
    double mood;
    bool animating;
    Face face;
    double faceTurn;
    double eyeTurn;  // NaN: the eyes are not turned
    bool eyesStretched;
    MoodPose pose;
    double body;  // what the body slider must read after the draw (NaN: left as it was)
    bool shifted;
};

const MoodCase kCases[] = {
    {"0", 0, false, Face::Happy, 90, 90, false, MoodPose::None, kNaN, false},
    {"-0.5 truncates to 0", -0.5, false, Face::Happy, 90, 90, false, MoodPose::None, kNaN, false},
    {"1", 1, false, Face::Happy, 90, 90, false, MoodPose::Happy, -55, false},
    {"2", 2, false, Face::Sad, 85, 60, false, MoodPose::Sad, -55, false},
    {"2.7 truncates to sad", 2.7, false, Face::Sad, 85, 60, false, MoodPose::Sad, -55, false},
    {"3", 3, false, Face::Surprise, 95, 90, true, MoodPose::Surprise, -55, false},
    {"3.5 truncates to surprise", 3.5, false, Face::Surprise, 95, 90, true, MoodPose::Surprise, -55, false},
    {"4", 4, false, Face::Happy, 90, kNaN, false, MoodPose::None, kNaN, false},
    {"NaN", kNaN, false, Face::Happy, 90, kNaN, false, MoodPose::None, kNaN, false},
    {"infinity", kInf, false, Face::Happy, 90, kNaN, false, MoodPose::None, kNaN, false},
    {"beyond int", -1e12, false, Face::Happy, 90, kNaN, false, MoodPose::None, kNaN, false},
    {"3 animating: turned and shifted", 3, true, Face::Surprise, 95, 90, true, MoodPose::Surprise, -80, true},
    {"3.5 animating: turned, not shifted", 3.5, true, Face::Surprise, 95, 90, true, MoodPose::Surprise, -80, false},
    {"4 animating: body held, no pose", 4, true, Face::Happy, 90, kNaN, false, MoodPose::None, -15, false},
};

// What a posed slider must read after one draw.
double expectedValue(const MoodCase& c, int control) {
    if (control == BODY_ROTATE) return std::isnan(c.body) ? scribble(control) : c.body;
    if (c.pose == MoodPose::None) return scribble(control);  // the head turn waits 60 draws
    if (control == HEAD_ROTATE) return 0;
    if (c.pose == MoodPose::Surprise) return 0;
    const bool sad = c.pose == MoodPose::Sad;
    switch (control) {
        case MIDDLE_LEFT_ANTENNA: return sad ? 70 : 35;
        case MIDDLE_RIGHT_ANTENNA: return sad ? 70 : 50;
        case UPPER_LEFT_ANTENNA: return sad ? 90 : 35;
        case UPPER_RIGHT_ANTENNA: return sad ? 70 : 10;
        case LOWER_BACK_RIGHT_LEG: return 35;
        case LOWER_BACK_LEFT_LEG: return 15;
        case LOWER_FRONT_LEFT_LEG: return -35;
        case LOWER_FRONT_RIGHT_LEG: return -15;
    }
    return kNaN;
}

void scribbleAll() {
    for (int control : kPosed) ArmatonApplication::Instance()->SetControlValue(control, scribble(control));
}

void expectPoseWritten(const MoodCase& c) {
    for (int control : kPosed) {
        SCOPED_TRACE("control " + std::to_string(control));
        EXPECT_EQ(ArmatonApplication::Instance()->GetControlValue(control), expectedValue(c, control));
    }
}

// Pixels of the face's colour: with these textures red, green and yellow appear only there.
struct FaceColours {
    int red = 0, green = 0, yellow = 0;
};

FaceColours countFaceColours() {
    int width = 0, height = 0;
    const std::vector<unsigned char> pixels = readBackBuffer(width, height);
    FaceColours counts;
    for (size_t i = 0; i < pixels.size(); i += 3) {
        const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        if (b > 50) continue;
        if (r > 100 && g > 100) ++counts.yellow;
        else if (r > 100 && g < 50) ++counts.red;
        else if (g > 100 && r < 50) ++counts.green;
    }
    return counts;
}

// One table for every mood: the pose values written (on every draw), the face's texture and
// turn, the eyes' turn and stretch, and the body's turn and shift. The transforms are
// computed here from the drawing's formulas.
TEST(BeeMood, EachMoodSetsItsFacePoseAndEyes) {
    // Black body and eyes; each face a colour of its own that the yellow material keeps.
    TextureFolder folder({{"bee.bmp", 4, 4, 0, 0, 0},
                          {"eye.bmp", 4, 4, 0, 0, 0},
                          {"happy.bmp", 4, 4, 255, 0, 0},
                          {"sad.bmp", 4, 4, 0, 255, 0},
                          {"surprise.bmp", 4, 4, 255, 255, 0}});
    ScriptedDialogs dialogs;
    initBee();
    showBee();
    ArmatonApplication* app = ArmatonApplication::Instance();
    const double R = 1.8, K = 2.0, E = 1.5, L = R * E;
    const Mat4 view = cameraMatrix();

    for (const MoodCase& c : kCases) {
        SCOPED_TRACE(c.label);
        app->animating = c.animating;
        app->SetControlValue(MOOD, c.mood);
        scribbleAll();
        const std::vector<RayEntry> entries = exportRay();
        ASSERT_EQ(entries.size(), 28u);
        expectPoseWritten(c);

        const double body = app->GetControlValue(BODY_ROTATE);
        const double head = app->GetControlValue(HEAD_ROTATE);
        Mat4 frame = view * rotate(-10, 1, 0, 0);
        if (c.shifted) frame = frame * translate(L, 0, -R / 2);
        frame = frame * rotate(body, 0, 1, 0);
        expectMatrixNear(frame * rotate(90, 0, 1, 0) * scale(1, 1, E), entries[0].transform, "body");
        const Mat4 headFrame = frame * translate(L + L / 4.5, 0, 0) * rotate(head, 0, 1, 0);
        expectMatrixNear(headFrame * translate(0, -L / 10, 0) * rotate(c.faceTurn, 0, 0, 1), entries[1].transform,
                         "face");
        EXPECT_NEAR(entries[1].a, R * K / 2.8, 1e-6);
        for (int eye = 0; eye < 2; ++eye) {
            Mat4 m = headFrame * rotate(22.5, 0, 0, 1) * translate(L / 3, 0, eye == 0 ? 0.45 : -0.45);
            if (!std::isnan(c.eyeTurn)) m = m * rotate(c.eyeTurn, 0, 0, 1);
            if (c.eyesStretched) m = m * scale(1.5, 1, 1);
            expectMatrixNear(m * scale(1.2, 1, 1), entries[2 + eye].transform, eye == 0 ? "right eye" : "left eye");
        }

        // Moved sliders are put back by the next draw too, which now really renders.
        scribbleAll();
        drawBee();
        expectPoseWritten(c);
        if (std::isnan(c.mood)) EXPECT_TRUE(std::isnan(app->GetControlValue(MOOD)));
        else EXPECT_EQ(app->GetControlValue(MOOD), c.mood);  // no rule writes it here

        const FaceColours colours = countFaceColours();
        const int shown = c.face == Face::Happy ? colours.red : c.face == Face::Sad ? colours.green : colours.yellow;
        EXPECT_GT(shown, 300);
        EXPECT_LT(colours.red + colours.green + colours.yellow - shown, 10)
            << "red " << colours.red << " green " << colours.green << " yellow " << colours.yellow;
    }
    EXPECT_TRUE(dialogs.alerts.empty());
}

}  // namespace
