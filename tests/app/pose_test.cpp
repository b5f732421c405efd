/*
 * Checks that poses survive the trip through the application's controls and a camera. The tests
 * set the shared application's controls by list or by pose, then read them back with controlValues
 * and compare for exact equality. Because the controls are shared state, each test begins with
 * initTestApplication and takes the start values as its baseline.
 */
#include "app_support.h"

#include "app/armaton_application.h"
#include "app/pose.h"
#include "files/position_file.h"
#include "view/camera.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A pose written back is the pose read; values past the application's controls are dropped
// and controls past the values keep theirs.
TEST(Pose, WritesBackAsManyControlsAsBothHave) {
    initTestApplication();
    const std::vector<double> start = controlValues();
    ASSERT_EQ(start.size(), static_cast<size_t>(kTestControlCount));

    struct Case {
        const char* name;
        std::vector<double> written;
        std::vector<double> expected;
    };
    std::vector<double> longer(kTestControlCount + 2, 0.25);
    std::vector<double> all(kTestControlCount, 0.25);
    std::vector<double> firstTwo = start;
    firstTwo[0] = 0.5;
    firstTwo[1] = -0.5;
    const Case cases[] = {
        {"none", {}, start},
        {"the first two", {0.5, -0.5}, firstTwo},
        {"more than there are", longer, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins from the start values; otherwise "the first two" would be judged on
        // whatever the case before it left in the remaining controls.
        setControlValues(start);
        setControlValues(c.written);
        EXPECT_EQ(controlValues(), c.expected);
    }

    Camera camera;
    camera.setDolly(-7.0f);
    camera.setLookAt(Vector3(1, 2, 3));
    setControlValues(start);
    const PoseState saved = currentPose(camera);
    // Every control moves to 0.25 and a fresh camera is used, so only applyPose can bring the
    // saved pose back.
    setControlValues(all);
    Camera other;
    applyPose(saved, other);
    EXPECT_EQ(currentPose(other), saved);
    EXPECT_EQ(saved.controls, start);
}

// A position file's pose sets its camera and the controls it names, nothing else.
TEST(Pose, AFilePoseSetsOnlyTheControlsItNames) {
    initTestApplication();
    const std::vector<double> start = controlValues();
    Pose file;
    file.camera.dolly = -3.0f;
    file.camera.lookAt = Vector3(0, 1, 0);
    file.controls = {{2, 0.75f}, {5, -1.5f}};
    Camera camera;
    applyPose(file, camera);

    std::vector<double> expected = start;
    // 0.75 and -1.5 are exact in both float and double, so widening the file's values keeps this
    // comparison exact.
    expected[2] = 0.75;
    expected[5] = -1.5;
    EXPECT_EQ(controlValues(), expected);
    EXPECT_EQ(cameraSettings(camera), file.camera);
}

}  // namespace
