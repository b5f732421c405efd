// What the model window shows: the bee, the draw modes and qualities, the mouse gestures and
// the animation.
#include "e2e/picture.h"
#include "e2e/session.h"

#include <gtest/gtest.h>

namespace {

// Pictures that differ in fewer pixels than this count as the same picture with noise.
constexpr long kChanged = 500;

using ViewTest = ArmatonTest;

TEST_F(ViewTest, StartsWithTheYellowBeeInTheMiddle) {
    const RgbImage bee = shot();
    EXPECT_EQ(bee.width, 340);
    EXPECT_EQ(bee.height, 296);
    EXPECT_GT(yellowShare(bee), 0.05);
    const double centre = yellowCentreX(bee);
    EXPECT_GT(centre, 340 * 0.3);
    EXPECT_LT(centre, 340 * 0.7);
    session.expectCleanExit();
}

TEST_F(ViewTest, DrawModesAndQualitiesChangeThePictureAndNormalComesBack) {
    // Each picture is taken once the window has changed from the one before: a slow build on a
    // loaded machine draws after the menu has gone.
    const RgbImage normal = shot();
    ASSERT_TRUE(session.pick(MenuTitle::View, ViewMenu::Wireframe));
    const RgbImage wireframe = session.pictureUnlike(normal, kChanged).value_or(RgbImage{});
    ASSERT_TRUE(session.pick(MenuTitle::View, ViewMenu::FlatShaded));
    const RgbImage flat = session.pictureUnlike(wireframe, kChanged).value_or(RgbImage{});
    EXPECT_GT(differingPixels(normal, wireframe), kChanged);
    EXPECT_GT(differingPixels(normal, flat), kChanged);
    EXPECT_GT(differingPixels(wireframe, flat), kChanged);
    // Lines cover far less of the window than filled polygons.
    EXPECT_LT(yellowShare(wireframe), yellowShare(normal) * 0.8);

    ASSERT_TRUE(session.pick(MenuTitle::View, ViewMenu::Normal));
    EXPECT_TRUE(session.showsPicture(normal));

    ASSERT_TRUE(session.pick(MenuTitle::View, ViewMenu::PoorQuality));
    const RgbImage poor = session.pictureUnlike(normal, kChanged / 5).value_or(RgbImage{});
    EXPECT_GT(differingPixels(poor, normal), kChanged / 5);
    ASSERT_TRUE(session.pick(MenuTitle::View, ViewMenu::MediumQuality));
    EXPECT_TRUE(session.showsPicture(normal));
    session.expectCleanExit();
}

TEST_F(ViewTest, EachMouseButtonDragMovesTheViewAndStopsAtRelease) {
    struct Gesture {
        const char* name;
        int button, x0, y0, x1, y1;
    };
    const Gesture gestures[] = {
        {"left orbits", 1, 170, 150, 240, 170},
        {"middle pans", 2, 170, 150, 210, 190},
        {"right dollies", 3, 170, 150, 170, 210},
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        const RgbImage before = shot();
        ASSERT_TRUE(session.desktop.drag(session.modelWindow, gesture.button, gesture.x0, gesture.y0, gesture.x1,
                                         gesture.y1));
        const RgbImage after = shot();
        EXPECT_GT(differingPixels(before, after), kChanged);
        EXPECT_GT(yellowShare(after), 0.01) << "the bee left the window";
        // With the button up, moving the mouse across the window changes nothing.
        ASSERT_TRUE(session.desktop.pointAt(session.modelWindow, 40, 40));
        ASSERT_TRUE(session.desktop.pointAt(session.modelWindow, 300, 250));
        EXPECT_EQ(differingPixels(after, shot()), 0);
    }
    session.expectCleanExit();
}

TEST_F(ViewTest, AnimationMovesTheBeeUntilItIsDisabled) {
    const RgbImage still = shot();
    ASSERT_TRUE(session.pick(MenuTitle::Animate, AnimateMenu::Enable));
    // While animating the wings and legs move on every frame: consecutive pictures differ.
    EXPECT_TRUE(session.showsNewPictures(8));
    EXPECT_GT(differingPixels(still, session.desktop.capture(session.modelWindow).value_or(RgbImage{})), kChanged);

    ASSERT_TRUE(session.pick(MenuTitle::Animate, AnimateMenu::Enable));
    const RgbImage stopped = shot();
    sleepFor(1.0);
    EXPECT_EQ(differingPixels(stopped, shot()), 0);
    session.expectCleanExit();
}

}  // namespace
