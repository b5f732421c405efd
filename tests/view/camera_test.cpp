#include "view/camera.h"
#include "view/matrix4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kTolerance = 1e-4f;

void expectNear(const Vector3& actual, const Vector3& expected, float eps = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

bool isFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(Matrix4, FactoriesAndTransformPointFollowTheRowColumnLayout) {
    const Vector3 p(1.0f, 2.0f, 3.0f);
    expectNear(transformPoint(Matrix4(), p), p);
    expectNear(transformPoint(Matrix4::translation({10.0f, 20.0f, 30.0f}), p), {11.0f, 22.0f, 33.0f});
    // A quarter turn about x takes +y to +z; about y takes +z to +x.
    expectNear(transformPoint(Matrix4::rotationX(1.5707964f), {0.0f, 1.0f, 0.0f}), {0.0f, 0.0f, 1.0f});
    expectNear(transformPoint(Matrix4::rotationY(1.5707964f), {0.0f, 0.0f, 1.0f}), {1.0f, 0.0f, 0.0f});

    // Row 3 takes no part: nothing is divided by w.
    Matrix4 m;
    m.m[3][0] = 5.0f;
    m.m[3][3] = 7.0f;
    expectNear(transformPoint(m, p), p);
}

TEST(Camera, StartsAtTheDefaultViewpoint) {
    const Camera camera;
    EXPECT_FLOAT_EQ(camera.getElevation(), 0.2f);
    EXPECT_EQ(camera.getAzimuth(), 3.14159274f);
    EXPECT_FLOAT_EQ(camera.getDolly(), -20.0f);
    EXPECT_EQ(camera.getTwist(), 0.0f);
    EXPECT_EQ(camera.getLookAt(), Vector3(0.0f, 0.0f, 0.0f));
    expectNear(camera.eyePosition, {0.0f, 3.9734f, 19.6013f});
    expectNear(camera.upVector, {0.0f, 1.0f, 0.0f}, 0.0f);
    EXPECT_FALSE(camera.transformDirty);
    EXPECT_EQ(camera.currentAction, NONE);
    expectNear(camera.lastMouse, {0.0f, 0.0f, 0.0f}, 0.0f);
}

TEST(Camera, EyeFollowsTheClosedFormAroundALookAtPoint) {
    Camera camera;
    camera.setElevation(0.7f);
    camera.setAzimuth(-2.3f);
    camera.setDolly(6.5f);
    camera.setLookAt({1.0f, -2.0f, 3.0f});
    EXPECT_TRUE(camera.transformDirty);
    camera.computeEyeAndUp();
    EXPECT_FALSE(camera.transformDirty);

    const double e = 0.7, a = -2.3, d = 6.5;
    expectNear(camera.eyePosition, {static_cast<float>(1.0 + d * std::cos(e) * std::sin(a)),
                                    static_cast<float>(-2.0 - d * std::sin(e)),
                                    static_cast<float>(3.0 + d * std::cos(e) * std::cos(a))});
}

TEST(Camera, UpVectorFlipsOnlyStrictlyBetweenAQuarterAndThreeQuartersOfATurn) {
    struct Case {
        float set;
        float stored;
        float upY;
    };
    const Case cases[] = {
        {1.57f, 1.57f, 1.0f},
        {4.72f, 4.72f, 1.0f},
        {1.58f, 1.58f, -1.0f},
        {4.71f, 4.71f, -1.0f},
        {2.0f, 2.0f, -1.0f},
        {8.2831855f, 8.2831855f, -1.0f},  // 2 pi + 2: stored unwrapped, up as for 2
        {-0.5f, 5.7831855f, 1.0f},        // wrapped once, lands above 3 pi / 2
        {-7.0f, -0.7168145f, 1.0f},       // wrapped once only, still negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Camera camera;
        camera.setElevation(c.set);
        EXPECT_NEAR(camera.getElevation(), c.stored, 1e-6f);
        camera.computeEyeAndUp();
        expectNear(camera.upVector, {0.0f, c.upY, 0.0f}, 0.0f);
    }
}

TEST(Camera, SettersStoreUnchangedAndMarkDirty) {
    Camera camera;
    camera.setAzimuth(123.5f);  // never wrapped
    EXPECT_EQ(camera.getAzimuth(), 123.5f);
    camera.setDolly(1e6f);      // never clamped
    EXPECT_EQ(camera.getDolly(), 1e6f);

    Camera twisted;
    const Vector3 eye = twisted.eyePosition;
    twisted.setTwist(1.25f);
    EXPECT_EQ(twisted.getTwist(), 1.25f);
    EXPECT_TRUE(twisted.transformDirty);
    twisted.computeEyeAndUp();
    expectNear(twisted.eyePosition, eye, 0.0f);
    expectNear(twisted.upVector, {0.0f, 1.0f, 0.0f}, 0.0f);
    EXPECT_EQ(twisted.getLookAt(), Vector3(0.0f, 0.0f, 0.0f));
}

TEST(Camera, RotateDragTurnsAzimuthAndElevation) {
    Camera right;
    right.mouseDown(ROTATE, 100, 100);
    EXPECT_FALSE(right.transformDirty);
    right.mouseDrag(190, 100);
    EXPECT_NEAR(right.getAzimuth(), 2.1415927f, 1e-5f);
    EXPECT_FLOAT_EQ(right.getElevation(), 0.2f);
    EXPECT_TRUE(right.transformDirty);

    Camera down;
    down.mouseDown(ROTATE, 100, 100);
    for (int y = 110; y <= 190; y += 10) down.mouseDrag(100, y);  // the steps add up
    EXPECT_NEAR(down.getElevation(), 1.2f, 1e-5f);
    EXPECT_EQ(down.getAzimuth(), 3.14159274f);

    // Dragging up past zero elevation wraps it, once, into the last turn.
    Camera up;
    up.mouseDown(ROTATE, 0, 0);
    up.mouseDrag(0, -36);
    EXPECT_NEAR(up.getElevation(), 0.2f - 0.4f + 6.2831855f, 1e-5f);
}

TEST(Camera, PanMovesTheLookAtPointAlongTheCameraAxes) {
    struct Case {
        int dx, dy;
        Vector3 lookAt;
    };
    const Case cases[] = {
        {10, 0, {-0.3f, 0.0f, 0.0f}},
        {0, 10, {0.0f, 0.294f, -0.0596f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Camera camera;
        camera.mouseDown(PAN, 50, 50);
        camera.mouseDrag(50 + c.dx, 50 + c.dy);
        expectNear(camera.getLookAt(), c.lookAt, 1e-3f);
        EXPECT_TRUE(camera.transformDirty);
    }
}

TEST(Camera, PanDerivesTheEyeEvenWhenAStepWasPending) {
    // The elevation is set but not yet derived: the pan must use the new eye, not the stale one.
    Camera camera;
    camera.setElevation(1.5f);  // looking down from above: up axis mostly -z
    camera.mouseDown(PAN, 0, 0);
    camera.mouseDrag(0, 10);
    const Vector3 moved = camera.getLookAt();
    EXPECT_NEAR(moved.y, 0.3f * std::cos(1.5f), 1e-3f);
    EXPECT_NEAR(moved.z, -0.3f * std::sin(1.5f), 1e-3f);
}

TEST(Camera, PanWithTheEyeOnTheLookAtPointKeepsThePoint) {
    struct Case {
        const char* name;
        float dolly;
        Vector3 lookAt;
    };
    const Case cases[] = {
        {"dolly exactly zero", 0.0f, {1.0f, 2.0f, 3.0f}},
        // A non-zero dolly too small to move the eye off a far look-at point in floats.
        {"eye rounds onto the point", 1.0f, {1e10f, 1e10f, 1e10f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.setDolly(c.dolly);
        camera.setLookAt(c.lookAt);
        camera.mouseDown(PAN, 0, 0);
        camera.mouseDrag(10, 10);
        camera.mouseDrag(-5, 30);
        EXPECT_EQ(camera.getLookAt(), c.lookAt);
        camera.computeEyeAndUp();
        EXPECT_TRUE(isFinite(camera.eyePosition));
    }
}

TEST(Camera, DollyPassesThroughZeroToTheOtherSide) {
    Camera camera;
    camera.mouseDown(DOLLY, 0, 300);
    for (int y = 250; y >= 50; y -= 50) camera.mouseDrag(0, y);  // 250 pixels up in all
    EXPECT_NEAR(camera.getDolly(), 0.0f, 1e-4f);

    // Panning right at zero distance is the degenerate case: the look-at point stays.
    camera.mouseDown(PAN, 0, 0);
    camera.mouseDrag(20, 20);
    EXPECT_EQ(camera.getLookAt(), Vector3(0.0f, 0.0f, 0.0f));

    camera.mouseDown(DOLLY, 0, 50);
    camera.mouseDrag(0, 0);
    EXPECT_NEAR(camera.getDolly(), 4.0f, 1e-4f);
    camera.computeEyeAndUp();
    // Positive dolly: the eye is on the -z side, mirrored through the look-at point.
    expectNear(camera.eyePosition, {0.0f, -0.7947f, -3.9203f});

    // Every non-zero dolly pans as specified, whichever side the eye is on.
    camera.mouseDown(PAN, 0, 0);
    camera.mouseDrag(10, 0);
    expectNear(camera.getLookAt(), {0.3f, 0.0f, 0.0f}, 1e-3f);
}

TEST(Camera, DragWithoutAGestureOnlyTracksTheMouse) {
    Camera camera;
    camera.mouseDrag(40, 70);
    expectNear(camera.lastMouse, {40.0f, 70.0f, 0.0f}, 0.0f);
    EXPECT_FALSE(camera.transformDirty);
    EXPECT_EQ(camera.getAzimuth(), 3.14159274f);
    EXPECT_FLOAT_EQ(camera.getElevation(), 0.2f);

    // The next gesture measures from its own press, not from the earlier drag.
    camera.mouseDown(ROTATE, 100, 100);
    camera.mouseDrag(109, 100);
    EXPECT_NEAR(camera.getAzimuth(), 3.14159274f - 0.1f, 1e-5f);
}

TEST(Camera, MouseUpEndsTheGestureWhateverItsPosition) {
    Camera camera;
    camera.mouseDown(DOLLY, 10, 10);
    camera.mouseDown(ROTATE, 20, 20);  // a second press replaces the first
    EXPECT_EQ(camera.currentAction, ROTATE);
    camera.mouseUp(-999, 12345);
    EXPECT_EQ(camera.currentAction, NONE);
    camera.mouseDrag(300, 300);
    EXPECT_EQ(camera.getAzimuth(), 3.14159274f);
    EXPECT_FLOAT_EQ(camera.getDolly(), -20.0f);
    EXPECT_FALSE(camera.transformDirty);
}

}  // namespace
