// Undo and redo, the home view and pose, the wheel and the command keys, as a person at the
// keyboard uses them; what the program holds is read back through Save Position File.
#include "e2e/picture.h"
#include "e2e/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kStartingCameraLine = "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000";

class UndoKeysTest : public ArmatonTest {
protected:
    // What Save Position File writes now; empty when it wrote nothing.
    std::string savedPose(const std::string& name) {
        const std::string path = session.folder.path(name + ".pos");
        if (!session.runFileCommand(kSavePosition, path) || !waitUntil(10, [&] { return fileExists(path); })) {
            ADD_FAILURE() << "Save Position File wrote no " << path;
            return "";
        }
        return readFile(path);
    }
    static std::string cameraLine(const std::string& pose) { return pose.substr(0, pose.find('\n')); }

    bool keyInMain(const std::string& keys) { return session.desktop.keyIn(session.mainWindow, keys); }
    bool keyInBee(const std::string& keys) { return session.desktop.keyIn(session.modelWindow, keys); }
    // Keys to the Bee window given the keyboard focus, as a window manager gives it when the
    // window is clicked or chosen, wherever the pointer is.
    bool keyToFocusedBee(const std::string& keys) {
        return runTool(session.server, {"xdotool", "windowfocus", "--sync", std::to_string(session.modelWindow)}) &&
               session.desktop.key(keys);
    }
    bool dolly() { return session.desktop.drag(session.modelWindow, 3, 170, 150, 170, 190); }
};

TEST_F(UndoKeysTest, CtrlZUndoesASliderDragAndCtrlYBringsItBack) {
    const std::string start = savedPose("start");
    ASSERT_EQ(cameraLine(start), kStartingCameraLine);

    // "Body Rotate" shown, and its slider dragged across many values.
    ASSERT_TRUE(session.desktop.click(session.mainWindow, kControlLineX, controlLineY(1)));
    ASSERT_TRUE(session.desktop.drag(session.mainWindow, 1, 255, 55, 340, 55));
    const std::string dragged = savedPose("dragged");
    ASSERT_NE(dragged, start);
    ASSERT_EQ(cameraLine(dragged), kStartingCameraLine);

    ASSERT_TRUE(keyInMain("ctrl+z"));
    EXPECT_EQ(savedPose("undone"), start);
    ASSERT_TRUE(keyInBee("ctrl+y"));
    EXPECT_EQ(savedPose("redone"), dragged);
    ASSERT_TRUE(keyInBee("ctrl+z"));
    ASSERT_TRUE(keyInMain("ctrl+shift+z"));
    EXPECT_EQ(savedPose("redone again"), dragged);

    // Reset Pose puts every control back; the camera was never moved, so the file is the first.
    ASSERT_TRUE(keyInMain("ctrl+shift+r"));
    EXPECT_EQ(savedPose("reset"), start);
    session.expectCleanExit();
}

TEST_F(UndoKeysTest, UndoWhileAnimatingRestoresTheViewAndTheBeeGoesOnMoving) {
    ASSERT_TRUE(session.pick(MenuTitle::Animate, AnimateMenu::Enable));
    ASSERT_TRUE(session.desktop.drag(session.modelWindow, 1, 170, 150, 250, 200));
    ASSERT_NE(cameraLine(savedPose("turned")), kStartingCameraLine);

    ASSERT_TRUE(keyInBee("ctrl+z"));
    EXPECT_EQ(cameraLine(savedPose("undone")), kStartingCameraLine);
    EXPECT_TRUE(session.showsNewPictures(4)) << "the bee stopped moving";
    session.expectCleanExit();
}

TEST_F(UndoKeysTest, ThreeGesturesUndoneThreeTimesGiveTheStartingCamera) {
    const RgbImage start = shot();
    ASSERT_TRUE(session.desktop.drag(session.modelWindow, 1, 170, 150, 240, 170));
    ASSERT_TRUE(session.desktop.drag(session.modelWindow, 2, 170, 150, 200, 120));
    ASSERT_TRUE(session.desktop.drag(session.modelWindow, 3, 170, 150, 170, 190));
    ASSERT_NE(cameraLine(savedPose("moved")), kStartingCameraLine);

    for (int i = 0; i < 3; ++i) ASSERT_TRUE(keyInBee("ctrl+z"));
    EXPECT_EQ(cameraLine(savedPose("undone")), kStartingCameraLine);
    EXPECT_TRUE(session.showsPicture(start));
    session.expectCleanExit();
}

TEST_F(UndoKeysTest, HomeBringsTheBeeBackAfterALongDolly) {
    const RgbImage start = shot();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(session.desktop.drag(session.modelWindow, 3, 170, 40, 170, 280, 4));
    const RgbImage lost = shot();
    EXPECT_EQ(yellowShare(lost), 0.0) << "the bee is still in sight";

    ASSERT_TRUE(keyInBee("Home"));
    EXPECT_TRUE(session.showsPicture(start));
    EXPECT_EQ(cameraLine(savedPose("home")), kStartingCameraLine);
    // Home is one step: undo goes back out to the lost view.
    ASSERT_TRUE(keyInMain("ctrl+z"));
    EXPECT_TRUE(session.showsPicture(lost));
    session.expectCleanExit();
}

// The toolkit offers a key to its focus widget first, even one in the other window: the
// Controls list takes the focus when a line is clicked, and the main window gets it back
// after a file dialog. Home pressed in the Bee window is still the Bee window's.
TEST_F(UndoKeysTest, HomeInTheFocusedBeeWindowAfterTheControlsListTookTheFocus) {
    ASSERT_TRUE(dolly());
    ASSERT_TRUE(session.desktop.click(session.mainWindow, kControlLineX, controlLineY(3)));
    ASSERT_TRUE(keyToFocusedBee("Home"));
    EXPECT_EQ(cameraLine(savedPose("home")), kStartingCameraLine);
    session.expectCleanExit();
}

TEST_F(UndoKeysTest, HomeInTheFocusedBeeWindowAfterAFileDialog) {
    ASSERT_TRUE(dolly());
    ASSERT_NE(cameraLine(savedPose("dollied")), kStartingCameraLine);
    ASSERT_TRUE(keyToFocusedBee("Home"));
    EXPECT_EQ(cameraLine(savedPose("home")), kStartingCameraLine);
    session.expectCleanExit();
}

// The list keeps its own Home for keys pressed in the main window: its first line is chosen,
// and the camera stays where it was.
TEST_F(UndoKeysTest, HomeInTheMainWindowStaysTheControlsLists) {
    ASSERT_TRUE(dolly());
    ASSERT_TRUE(session.desktop.click(session.mainWindow, kControlLineX, controlLineY(3)));
    ASSERT_TRUE(keyInMain("Home"));
    const std::string pose = savedPose("listed");
    EXPECT_NE(cameraLine(pose), kStartingCameraLine);
    session.expectCleanExit();
}

TEST_F(UndoKeysTest, AWheelBurstDolliesAndOneUndoTakesItBack) {
    const RgbImage start = shot();
    // Three notches turned away from the user, 80 ms apart: one burst.
    const std::string bee = std::to_string(session.modelWindow);
    ASSERT_TRUE(runTool(session.server, {"xdotool", "mousemove", "--window", bee, "170", "150", "click", "--repeat",
                                         "3", "--delay", "80", "4"}));
    const RgbImage nearer = shot();
    EXPECT_GT(yellowShare(nearer), yellowShare(start) * 1.2) << "the bee did not come nearer";
    const std::string zoomed = savedPose("zoomed");
    // Three ten-pixel dolly drags upwards, in the camera's single precision.
    float dolly = -20.0f;
    for (int i = 0; i < 3; ++i) dolly -= -10.0f * 0.08f;
    char expected[96];
    std::snprintf(expected, sizeof expected, "0.200000 3.141593 %f 0.000000 0.000000 0.000000 0.000000", dolly);
    EXPECT_EQ(cameraLine(zoomed), expected);

    ASSERT_TRUE(keyInBee("ctrl+z"));
    EXPECT_EQ(cameraLine(savedPose("undone")), kStartingCameraLine);
    EXPECT_TRUE(session.showsPicture(start));
    session.expectCleanExit();
}

TEST_F(UndoKeysTest, EachCtrlKeyOpensItsDialogAndCtrlQEndsTheProgram) {
    struct Case {
        const char* keys;
        const char* dialogTitle;
        bool fromBee;
    };
    const Case cases[] = {
        {"ctrl+o", kOpenPosition.dialogTitle, false}, {"ctrl+s", kSavePosition.dialogTitle, true},
        {"ctrl+b", kSaveBitmap.dialogTitle, false},   {"ctrl+e", kSaveRay.dialogTitle, true},
        {"ctrl+o", kOpenPosition.dialogTitle, true},  {"ctrl+s", kSavePosition.dialogTitle, false},
        {"ctrl+b", kSaveBitmap.dialogTitle, true},    {"ctrl+e", kSaveRay.dialogTitle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + (c.fromBee ? " in the Bee window" : " in the main window"));
        ASSERT_TRUE(c.fromBee ? keyInBee(c.keys) : keyInMain(c.keys));
        const Window dialog = session.desktop.waitWindow(c.dialogTitle, 10);
        ASSERT_NE(dialog, 0u) << "no dialog came up";
        ASSERT_TRUE(session.desktop.keyIn(dialog, "Escape"));
        ASSERT_TRUE(session.desktop.waitGone(dialog, 10));
    }
    EXPECT_TRUE(session.folder.entries().empty());
    EXPECT_TRUE(session.desktop.shown(session.mainWindow));
    EXPECT_TRUE(session.desktop.shown(session.modelWindow));

    ASSERT_TRUE(keyInBee("ctrl+q"));
    EXPECT_EQ(session.program->waitExit(30), std::optional<int>(0)) << session.log();
    EXPECT_EQ(sanitizerReports(session.log()), "");
}

}  // namespace
