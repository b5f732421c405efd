#include "bee_support.h"

#include "app/armaton_application.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ArmatonApplication* app() { return ArmatonApplication::Instance(); }
double value(int control) { return app()->GetControlValue(control); }

class BeeAnimation : public ShownBeeTest {
protected:
    void SetUp() override {
        ShownBeeTest::SetUp();
        app()->animating = true;
    }
};

struct Reading {
    double mood, body, head;
    double antennae[4];
    double backRight, backLeft, frontLeft, frontRight;
};

Reading read() {
    return {value(MOOD),
            value(BODY_ROTATE),
            value(HEAD_ROTATE),
            {value(MIDDLE_LEFT_ANTENNA), value(MIDDLE_RIGHT_ANTENNA), value(UPPER_LEFT_ANTENNA),
             value(UPPER_RIGHT_ANTENNA)},
            value(LOWER_BACK_RIGHT_LEG),
            value(LOWER_BACK_LEFT_LEG),
            value(LOWER_FRONT_LEFT_LEG),
            value(LOWER_FRONT_RIGHT_LEG)};
}

// From the start values: draws 1-60 the head waits, 61-130 it turns from 0 to -69, 131 the
// surprise starts, 192 the reset; then every cycle lasts 190 draws. In mood 0 the body reads
// -15, the antennae 35, 50, 35, 10 and the legs swing one degree a draw; in mood 3 the
// body is turned to -80 and the antennae and legs are straight.
TEST_F(BeeAnimation, DrawsFollowTheSchedule) {
    std::vector<Reading> readings(1);  // readings[d] is after draw d
    for (int d = 1; d <= 600; ++d) {
        drawBee();
        readings.push_back(read());
    }
    const struct {
        int first, last;
        double mood;
        int turnStart;  // first draw of the head turn, 0 for none
    } phases[] = {
        {1, 130, 0, 61}, {131, 191, 3, 0}, {192, 320, 0, 251}, {321, 381, 3, 0},
        {382, 510, 0, 441}, {511, 571, 3, 0}, {572, 600, 0, 0},
    };
    for (const auto& phase : phases) {
        for (int d = phase.first; d <= phase.last; ++d) {
            SCOPED_TRACE("draw " + std::to_string(d));
            const Reading& r = readings[d];
            ASSERT_EQ(r.mood, phase.mood);
            if (phase.mood == 3) {
                EXPECT_EQ(r.body, -80);
                EXPECT_EQ(r.head, 0);
                for (double a : r.antennae) EXPECT_EQ(a, 0);
                EXPECT_EQ(r.backRight, 0);
                EXPECT_EQ(r.frontRight, 0);
                continue;
            }
            EXPECT_EQ(r.body, -15);
            EXPECT_EQ(r.head, phase.turnStart && d >= phase.turnStart ? -(d - phase.turnStart) : 0);
            EXPECT_EQ(r.antennae[0], 35);
            EXPECT_EQ(r.antennae[1], 50);
            EXPECT_EQ(r.antennae[2], 35);
            EXPECT_EQ(r.antennae[3], 10);
            // 36 and -36 only right after a reset, below.
            EXPECT_GE(r.backRight, 0);
            EXPECT_LE(r.backRight, 36);
            EXPECT_GE(r.frontLeft, -36);
            EXPECT_LE(r.frontLeft, 0);
            if (d > phase.first) {
                const Reading& p = readings[d - 1];
                for (double step : {r.backRight - p.backRight, r.backLeft - p.backLeft, r.frontLeft - p.frontLeft,
                                    r.frontRight - p.frontRight})
                    EXPECT_EQ(std::abs(step), 1);
            }
        }
    }
    // The first swing, from the start values: the back right leg reaches 0 on draw 36 and the
    // front left 0 likewise; each partner turns with the step its leader left in that draw.
    EXPECT_EQ(readings[1].backRight, 35);
    EXPECT_EQ(readings[1].backLeft, 15);
    EXPECT_EQ(readings[1].frontLeft, -35);
    EXPECT_EQ(readings[1].frontRight, -15);
    EXPECT_EQ(readings[35].backRight, 1);
    EXPECT_EQ(readings[35].backLeft, -19);
    EXPECT_EQ(readings[36].backRight, 0);
    EXPECT_EQ(readings[36].backLeft, -18);
    EXPECT_EQ(readings[36].frontLeft, 0);
    EXPECT_EQ(readings[36].frontRight, 18);
    EXPECT_EQ(readings[37].backRight, 1);
    EXPECT_EQ(readings[37].frontLeft, -1);
    // Mood 3 holds the legs' oscillators; the reset on draw 192 puts them back but keeps the
    // steps, which this schedule leaves at +1 (back) and -1 (front): the back right leg is
    // written 35 and then 36 before it turns, the front left -35 and then -36.
    const double backRight[] = {35, 36, 35, 34};
    const double frontLeft[] = {-35, -36, -35, -34};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("draw " + std::to_string(192 + i));
        EXPECT_EQ(readings[192 + i].backRight, backRight[i]);
        EXPECT_EQ(readings[192 + i].frontLeft, frontLeft[i]);
    }
    EXPECT_EQ(readings[192].backLeft, 15);
    EXPECT_EQ(readings[192].frontRight, -15);
    EXPECT_TRUE(dialogs.alerts.empty());
}

// The cycle runs only while animating, and stays where it was: switched off during the
// surprise, the bee keeps mood 3 with its surprise pose and is held at -55, unshifted.
TEST_F(BeeAnimation, SwitchingOffDuringTheSurpriseKeepsMoodThree) {
    BeeModel* bee = beeView();
    for (int d = 1; d <= 140; ++d) drawBee();
    ASSERT_EQ(value(MOOD), 3);
    EXPECT_EQ(value(BODY_ROTATE), -80);

    app()->animating = false;
    const int frames = bee->frameCount;
    const double headAngle = bee->headAngle, rightWing = bee->rightWingAngle, backRight = bee->backRightLegAngle;
    const std::vector<RayEntry> entries = exportRay();
    drawBee();
    EXPECT_EQ(value(MOOD), 3);
    EXPECT_EQ(value(BODY_ROTATE), -55);
    EXPECT_EQ(value(HEAD_ROTATE), 0);
    EXPECT_EQ(value(MIDDLE_LEFT_ANTENNA), 0);
    EXPECT_EQ(value(LOWER_BACK_RIGHT_LEG), 0);
    EXPECT_EQ(bee->frameCount, frames);
    EXPECT_EQ(bee->headAngle, headAngle);
    EXPECT_EQ(bee->rightWingAngle, rightWing);
    EXPECT_EQ(bee->backRightLegAngle, backRight);

    // The body unshifted at -55 and the surprise face's turn.
    const double L = 1.8 * 1.5;
    const Mat4 frame = cameraMatrix() * rotate(-10, 1, 0, 0) * rotate(-55, 0, 1, 0);
    ASSERT_EQ(entries.size(), 28u);
    expectMatrixNear(frame * rotate(90, 0, 1, 0) * scale(1, 1, 1.5), entries[0].transform, "body");
    expectMatrixNear(frame * translate(L + L / 4.5, 0, 0) * translate(0, -L / 10, 0) * rotate(95, 0, 0, 1),
                     entries[1].transform, "face");

    app()->animating = true;
    drawBee();
    EXPECT_EQ(bee->frameCount, frames + 1);  // resumed from where it stopped
    EXPECT_EQ(value(BODY_ROTATE), -80);
}

// While animating the wings swing on their own, whatever the wing sliders say: the right
// between 0 and -5, the left between -1 and 4, one degree a draw.
TEST_F(BeeAnimation, WingsSwingRegardlessOfTheirSliders) {
    app()->SetControlValue(LEFT_WING, 7);
    app()->SetControlValue(RIGHT_WING, -7);
    const double right[] = {0, -1, -2, -3, -4, -5, -4, -3, -2, -1, 0, -1};
    const double left[] = {0, 1, 2, 3, 4, 3, 2, 1, 0, -1, 0, 1};
    const double L = 1.8 * 1.5;
    const Mat4 frame = cameraMatrix() * rotate(-10, 1, 0, 0) * rotate(-15, 0, 1, 0);
    for (int d = 0; d < 12; ++d) {
        SCOPED_TRACE("draw " + std::to_string(d + 1));
        const std::vector<RayEntry> entries = exportRay();
        ASSERT_EQ(entries.size(), 28u);
        expectMatrixNear(frame * translate(L / 7, 2, 1.5) * rotate(right[d], 1, 0, 0) * rotate(55, 1, 0, 0) *
                             rotate(35, 0, 0, 1) * scale(1, 1.5, 1),
                         entries[26].transform, "right wing");
        expectMatrixNear(frame * translate(L / 7, 2, -1.5) * rotate(left[d], 1, 0, 0) * rotate(-55, 1, 0, 0) *
                             rotate(35, 0, 0, 1) * scale(1, 1.5, 1),
                         entries[27].transform, "left wing");
    }
    EXPECT_EQ(value(LEFT_WING), 7);
    EXPECT_EQ(value(RIGHT_WING), -7);
}

}  // namespace
