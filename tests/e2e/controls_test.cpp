// The Controls list and the sliders it shows.
#include "e2e/picture.h"
#include "e2e/session.h"

#include <gtest/gtest.h>

namespace {

// A rectangle of a picture, as its own picture.
RgbImage crop(const RgbImage& image, int x, int y, int w, int h) {
    RgbImage part;
    if (image.width < x + w || image.height < y + h) return part;
    part.width = w;
    part.height = h;
    for (int row = y; row < y + h; ++row)
        part.pixels.insert(part.pixels.end(), image.at(x, row), image.at(x + w, row));
    return part;
}

// Nothing drawn there: every pixel has the colour of the first.
bool plain(const RgbImage& image) {
    if (image.pixels.empty()) return false;
    for (std::size_t i = 3; i < image.pixels.size(); ++i)
        if (image.pixels[i] != image.pixels[i % 3]) return false;
    return true;
}

// The slider area: one shown control takes a 20-pixel label and a 20-pixel slider below it.
constexpr int kPackX = 145, kPackWidth = 215, kPackY = 25, kRowHeight = 20;
RgbImage controlRows(const RgbImage& main, int first, int count) {
    return crop(main, kPackX, kPackY + first * 2 * kRowHeight, kPackWidth, count * 2 * kRowHeight);
}

using ControlsTest = ArmatonTest;

TEST_F(ControlsTest, SelectedLinesShowSlidersThatPoseTheBee) {
    const RgbImage start = mainShot();
    ASSERT_TRUE(plain(controlRows(start, 0, 3))) << "a control shows before any line is selected";

    // "Body Rotate" alone: one label and slider appear at the top of the slider area.
    ASSERT_TRUE(session.desktop.click(session.mainWindow, kControlLineX, controlLineY(1)));
    const RgbImage oneShown = mainShot();
    EXPECT_FALSE(plain(controlRows(oneShown, 0, 1)));
    EXPECT_TRUE(plain(controlRows(oneShown, 1, 2)));

    // Dragging along its slider turns the bee.
    const RgbImage before = shot();
    const int sliderY = kPackY + kRowHeight + kRowHeight / 2;
    ASSERT_TRUE(session.desktop.drag(session.mainWindow, 1, kPackX + 110, sliderY, kPackX + 200, sliderY));
    const RgbImage turned = shot();
    EXPECT_GT(differingPixels(before, turned), 500);
    EXPECT_FALSE(plain(controlRows(mainShot(), 0, 1)));

    // Ctrl adds "Head Rotate" below it.
    ASSERT_TRUE(session.desktop.clickHolding(session.mainWindow, kControlLineX, controlLineY(2), "ctrl"));
    const RgbImage twoShown = mainShot();
    EXPECT_FALSE(plain(controlRows(twoShown, 1, 1)));
    EXPECT_TRUE(plain(controlRows(twoShown, 2, 1)));

    // A plain click on "Mood" leaves only the mood shown, in the first place.
    ASSERT_TRUE(session.desktop.click(session.mainWindow, kControlLineX, controlLineY(15)));
    const RgbImage moodShown = mainShot();
    EXPECT_FALSE(plain(controlRows(moodShown, 0, 1)));
    EXPECT_TRUE(plain(controlRows(moodShown, 1, 2)));
    EXPECT_GT(differingPixels(controlRows(moodShown, 0, 1), controlRows(twoShown, 0, 1)), 0);

    // The mood slider's far end is the surprise face and pose.
    ASSERT_TRUE(session.desktop.drag(session.mainWindow, 1, kPackX + 110, sliderY, kPackX + kPackWidth - 2, sliderY));
    EXPECT_GT(differingPixels(turned, shot()), 500);
    session.expectCleanExit();
}

}  // namespace
