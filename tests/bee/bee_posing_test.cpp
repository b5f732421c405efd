// The Pose menu's rules measured on the drawn bee: a mirrored pose draws each left part where
// the pose drew its right partner, reflected in the bee's mid-plane (within the model's own
// asymmetry), and a copied side draws the other side's reflection. The onion skin's frames.
#include "bee_support.h"

#include "app/armaton_application.h"
#include "app/pose.h"
#include "app/undo_history.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "bee/bee_posing.h"

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A world point in the body's frame, whose mid-plane is z = 0: the drawing tilts the bee by -10
// degrees about x and turns it by Body Rotate about y.
WorldPoint inBodyFrame(const WorldPoint& p, double bodyRotate) {
    const double t = 10 * kPi / 180;
    const double y = std::cos(t) * p.y - std::sin(t) * p.z;
    const double z = std::sin(t) * p.y + std::cos(t) * p.z;
    const double b = -bodyRotate * kPi / 180;
    return {std::cos(b) * p.x + std::sin(b) * z, y, -std::sin(b) * p.x + std::cos(b) * z};
}

class BeeSides : public ShownBeeTest {
protected:
    // Where each control's part ends, in the body's frame, for the bee drawn with these controls.
    std::vector<WorldPoint> tips(const std::vector<double>& controls) {
        setControlValues(controls);
        drawBee();
        std::vector<WorldPoint> all;
        for (int c = 0; c < NUM_CONTROLS; ++c) all.push_back(inBodyFrame(controlTip(*beeView(), c), controls[BODY_ROTATE]));
        return all;
    }
    static void expectReflected(const WorldPoint& a, const WorldPoint& b, const char* what) {
        // The right antenna is rooted 0.03 lower than the left, a wing's rim lies on its face.
        constexpr double kAsymmetry = 0.1;
        EXPECT_NEAR(a.x, b.x, kAsymmetry) << what;
        EXPECT_NEAR(a.y, b.y, kAsymmetry) << what;
        EXPECT_NEAR(a.z, -b.z, kAsymmetry) << what;
    }
};

struct Partners {
    int left, right;
    const char* what;
};
const Partners kPartners[] = {
    {UPPER_LEFT_ANTENNA, UPPER_RIGHT_ANTENNA, "antenna knobs"},
    {LOWER_FRONT_LEFT_LEG, LOWER_FRONT_RIGHT_LEG, "front feet"},
    {LOWER_BACK_LEFT_LEG, LOWER_BACK_RIGHT_LEG, "back feet"},
    {LEFT_WING, RIGHT_WING, "wing rims"},
};

const std::vector<double> kUneven = {-40, 25, 10, 60, 70, 5, 8, -3, 6, 7, -50, 20, 40, -25, 0};

TEST_F(BeeSides, AMirroredPoseDrawsEachSideWhereThePoseDrewTheOther) {
    const std::vector<WorldPoint> before = tips(kUneven);
    const std::vector<WorldPoint> after = tips(mirroredControls(kUneven));
    for (const Partners& p : kPartners) {
        expectReflected(after[p.left], before[p.right], p.what);
        expectReflected(after[p.right], before[p.left], p.what);
    }
    expectReflected(after[HEAD_ROTATE], before[HEAD_ROTATE], "head");
    expectReflected(after[STING_HORIZONTAL], before[STING_HORIZONTAL], "sting");
    // A mirrored bee is not the bee: the pose really was lopsided.
    EXPECT_GT(std::fabs(after[HEAD_ROTATE].z - before[HEAD_ROTATE].z), 0.5);
    EXPECT_EQ(mirroredControls(mirroredControls(kUneven)), kUneven);
}

// With the head looking straight ahead: a copy leaves the head's turn, which carries the
// antennae, as it is.
TEST_F(BeeSides, ACopiedSideDrawsTheReflectionOfTheOther) {
    std::vector<double> pose = kUneven;
    pose[HEAD_ROTATE] = 0;
    const std::vector<WorldPoint> before = tips(pose);
    const std::vector<WorldPoint> leftCopied = tips(leftCopiedToRight(pose));
    const std::vector<WorldPoint> rightCopied = tips(rightCopiedToLeft(pose));
    for (const Partners& p : kPartners) {
        expectReflected(leftCopied[p.right], before[p.left], p.what);
        expectReflected(rightCopied[p.left], before[p.right], p.what);
    }
    // The middle of the bee is no side's.
    for (const int c : {BODY_ROTATE, HEAD_ROTATE, STING_VERTICAL, STING_HORIZONTAL, MOOD}) {
        EXPECT_EQ(leftCopiedToRight(kUneven)[c], kUneven[c]);
        EXPECT_EQ(rightCopiedToLeft(kUneven)[c], kUneven[c]);
    }
}

TEST(OnionSkin, GhostFramesAreTheStepsAroundTheFrameClampedToTheKeysFarthestFirst) {
    struct Case {
        long current, last;
        OnionSkinSettings settings;
        std::vector<long> frames;
    };
    const Case cases[] = {
        {20, 40, {5, 2}, {10, 30, 15, 25}},
        {6, 11, {5, 2}, {1, 11}},      // +-10 clamp onto +-5's frames
        {1, 3, {5, 2}, {3}},           // nothing before the first frame
        {20, 40, {3, 1}, {17, 23}},    // the Timeline's own step and count
        {20, 0, {5, 2}, {}},           // no keys
    };
    for (const Case& c : cases) {
        std::vector<long> frames;
        for (const GhostFrame& g : ghostFrames(c.current, c.last, c.settings)) frames.push_back(g.frame);
        EXPECT_EQ(frames, c.frames) << "at " << c.current << " of " << c.last;
    }
    // Fainter with distance: the nearer step is distance 1, and later frames are marked so.
    const std::vector<GhostFrame> g = ghostFrames(20, 40, {5, 2});
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0].distance, 2);
    EXPECT_FALSE(g[0].later);
    EXPECT_EQ(g[3].distance, 1);
    EXPECT_TRUE(g[3].later);
}

}  // namespace

namespace {

// A drag in the Bee window with Pick Parts on, through the posing tool's handler, with the
// event's position and button as the toolkit would give them.
class BeeDrag : public ShownBeeTest {
protected:
    void SetUp() override {
        ShownBeeTest::SetUp();
        beePosing().pickParts = true;
    }
    void TearDown() override {
        beePosing().pickParts = false;
        beePosing().pickPartsChanged();
    }
    static bool send(int event, int x, int y) {
        Fl::e_x = x;
        Fl::e_y = y;
        Fl::e_keysym = FL_Button + 1;
        return beePosing().handle(*beeView(), event);
    }
    // Where a control's part ends on screen, x right and y down, as the window shows it now.
    static std::pair<double, double> onScreen(int control) {
        drawBee();
        const WorldPoint p = controlTip(*beeView(), control);
        GLdouble modelview[16], projection[16];
        GLint viewport[4];
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        beeView()->camera->applyView();
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        glPopMatrix();
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble x = 0, y = 0, z = 0;
        gluProject(p.x, p.y, p.z, modelview, projection, viewport, &x, &y, &z);
        return {x, beeView()->h() - y};
    }
};

// Each drag moves its part's end the way the pointer went, turns only its own control, and
// is one step of the user's history. Points are the parts' middles in the starting view.
TEST_F(BeeDrag, APartFollowsThePointerAndEachDragIsOneStep) {
    struct Row {
        const char* part;
        int x, y, dx, dy;
        int control;
    };
    const Row rows[] = {
        {"face", 230, 158, 12, 0, HEAD_ROTATE},
        {"face, the other way", 230, 158, -12, 0, HEAD_ROTATE},
        {"body", 170, 147, 15, 0, BODY_ROTATE},
        {"front foot", 196, 237, 12, 0, LOWER_FRONT_LEFT_LEG},
        {"back foot, the other way", 137, 228, -12, 0, LOWER_BACK_RIGHT_LEG},
        {"antenna's upper segment", 239, 80, 8, 0, UPPER_RIGHT_ANTENNA},
        {"wing", 139, 90, 0, 0, RIGHT_WING},  // pressed and released: no step
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.part);
        setControlValues(std::vector<double>{-55, 0, 35, 50, 35, 1, 5, -5, 0, 0, -35, -15, 35, 15, 0});
        const std::vector<double> before = controlValues();
        const auto [x0, y0] = onScreen(row.control);
        const std::size_t steps = userHistory().undoCount();
        ASSERT_TRUE(send(FL_PUSH, row.x, row.y));
        // In small moves, as a hand makes them.
        for (int i = 1; i <= 4; ++i) EXPECT_TRUE(send(FL_DRAG, row.x + row.dx * i / 4, row.y + row.dy * i / 4));
        EXPECT_TRUE(send(FL_RELEASE, row.x + row.dx, row.y + row.dy));
        const std::vector<double> after = controlValues();
        for (int c = 0; c < NUM_CONTROLS; ++c) {
            if (c == row.control) continue;
            EXPECT_EQ(after[c], before[c]) << "control " << c;
        }
        if (row.dx == 0 && row.dy == 0) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(userHistory().undoCount(), steps);
            continue;
        }
        EXPECT_NE(after[row.control], before[row.control]);
        EXPECT_EQ(userHistory().undoCount(), steps + 1);
        const auto [x1, y1] = onScreen(row.control);
        EXPECT_GT((x1 - x0) * row.dx, 0) << "the part's end went from x " << x0 << " to " << x1;
    }
    // The background is the camera's: the handler leaves it to the view.
    EXPECT_FALSE(send(FL_PUSH, 10, 10));
}

}  // namespace
